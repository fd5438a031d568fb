#include "engine/content/EngineComponents.h"

#include "engine/content/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"

namespace engine {

void RegisterEngineComponents() {
    ComponentRegistry::Register<Button>("Button");
    ComponentRegistry::Register<Dropdown>("Dropdown");
}

}  // namespace engine
