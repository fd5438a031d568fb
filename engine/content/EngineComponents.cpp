#include "engine/content/EngineComponents.h"

#include "engine/content/ComponentRegistry.h"
#include "engine/ui/Button.h"

namespace engine {

void RegisterEngineComponents() {
    ComponentRegistry::Register<Button>("Button");
}

}  // namespace engine
