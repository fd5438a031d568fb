/*
 * Makes Button available in the ComponentRegistry under the name "Button".
 */
#include "engine/EngineComponents.h"

#include "engine/Button.h"
#include "engine/ComponentRegistry.h"

namespace engine {

void RegisterEngineComponents() {
    ComponentRegistry::Register<Button>("Button");
}

}  // namespace engine
