/*
 * Fills the component registry with the engine's own types, then names the methods that event
 * listeners in templates may call. The texts are the keys that stored data uses, so they have to
 * stay the same even when a C++ class is renamed.
 */
#include "engine/content/EngineComponents.h"

#include "engine/anim/Animator.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/render/Lighting.h"
#include "engine/render/Mesh.h"
#include "engine/render/Rendering.h"
#include "engine/tilemap/TileMap.h"
#include "engine/timeline/TimelineDirector.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Mask.h"
#include "engine/ui/MobileInput.h"
#include "engine/ui/PersistentCall.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/Text.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {

// The results of Register are not looked at: a component name that clashes is logged by the
// registry, and the remaining lines still run. Calling this again changes nothing for the
// components, since the same type under the same name is accepted as a no-op.
void RegisterEngineComponents() {
    // Each line compiles only for a default-constructible component whose fields are described.
    // The lookup by object matches the exact type, so a class derived from one of these needs its
    // own line. Order matters only if two lines clash, when the earlier one is kept.
    ComponentRegistry::Register<Button>("Button");
    ComponentRegistry::Register<Dropdown>("Dropdown");
    ComponentRegistry::Register<Canvas>("Canvas");
    ComponentRegistry::Register<Renderer>("Renderer");
    ComponentRegistry::Register<Camera>("Camera");
    ComponentRegistry::Register<Light>("Light");
    ComponentRegistry::Register<MeshFilter>("MeshFilter");
    ComponentRegistry::Register<TileMapLayer>("TileMapLayer");
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
    ComponentRegistry::Register<RectMask2D>("RectMask2D");
    ComponentRegistry::Register<GraphicRaycaster>("GraphicRaycaster");
    ComponentRegistry::Register<EventSystem>("EventSystem");
    ComponentRegistry::Register<Toggle>("Toggle");
    ComponentRegistry::Register<ToggleGroup>("ToggleGroup");
    ComponentRegistry::Register<Slider>("Slider");
    ComponentRegistry::Register<Animator>("Animator");
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
    ComponentRegistry::Register<Image>("Image");
    ComponentRegistry::Register<RawImage>("RawImage");
    ComponentRegistry::Register<Text>("Text");
    ComponentRegistry::Register<InputField>("InputField");
    ComponentRegistry::Register<RichText>("RichText");
    ComponentRegistry::Register<RichInputField>("RichInputField");
    ComponentRegistry::Register<MobileInputField>("MobileInputField");
    ComponentRegistry::Register<RichWorldText>("RichWorldText");
    ComponentRegistry::Register<LayoutElement>("LayoutElement");
    ComponentRegistry::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    ComponentRegistry::Register<VerticalLayoutGroup>("VerticalLayoutGroup");
    ComponentRegistry::Register<GridLayoutGroup>("GridLayoutGroup");
    ComponentRegistry::Register<TimelineDirector>("TimelineDirector");
    ComponentRegistry::Register<ScrollRect>("ScrollRect");
    ComponentRegistry::Register<Mask>("Mask");
    ComponentRegistry::Register<SoftMask>("SoftMask");
    ComponentRegistry::Register<SoftMaskable>("SoftMaskable");
    // What templates' event listeners may call on the toolkit's own parts.
    PersistentMethods::Register("Click", &Button::Click);
    // The text is separate from the member pointer, so renaming the C++ method leaves the
    // registered name alone, while changing the text changes the name itself.
    PersistentMethods::Register("SetIsOn", &Toggle::SetIsOn);
    PersistentMethods::Register("SetValue", &Slider::SetValue);
}

}  // namespace engine
