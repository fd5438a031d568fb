#include "engine/content/EngineComponents.h"

#include "engine/anim/Animator.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/PersistentCall.h"
#include "engine/ui/Selectables.h"

namespace engine {

void RegisterEngineComponents() {
    ComponentRegistry::Register<Button>("Button");
    ComponentRegistry::Register<Dropdown>("Dropdown");
    ComponentRegistry::Register<Canvas>("Canvas");
    ComponentRegistry::Register<Renderer>("Renderer");
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
    ComponentRegistry::Register<GraphicRaycaster>("GraphicRaycaster");
    ComponentRegistry::Register<Toggle>("Toggle");
    ComponentRegistry::Register<ToggleGroup>("ToggleGroup");
    ComponentRegistry::Register<Slider>("Slider");
    ComponentRegistry::Register<Animator>("Animator");
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
    // What templates' event listeners may call on the toolkit's own parts.
    PersistentMethods::Register("Click", &Button::Click);
    PersistentMethods::Register("SetIsOn", &Toggle::SetIsOn);
    PersistentMethods::Register("SetValue", &Slider::SetValue);
}

}  // namespace engine
