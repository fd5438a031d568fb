#pragma once
// Plays a press-in and a press-out animator state on a button: the press plays enterAnimName, the release
// exitAnimName; leaving the button while pressed changes nothing until the release. At most one state is
// played a frame: a second waits for the next frame. Nothing plays while the button is not interactable.
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <glm/vec4.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/events/EventHandlers.h"

namespace QV::NR {

class ButtomAnim : public engine::Component,
                   public engine::IPointerEnterHandler,
                   public engine::IPointerExitHandler,
                   public engine::IPointerDownHandler,
                   public engine::IPointerUpHandler {
  public:
    enum class ButtonState { idle = 0, press = 1 };
    struct DelayPlayAnim {
        int64_t playFrame = 0;
        std::function<void()> playAction;
    };

    std::string enterAnimName = "button_in";
    std::string exitAnimName = "button_out";
    bool down = false, enter = false;
    int64_t lastPlayFrame = -1;
    std::optional<DelayPlayAnim> delayPlayAnim;
    ButtonState state = ButtonState::idle;

    void OnPointerEnter(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void PlayAnim();
    void PlayEnterAnim();
    void PlayExitAnim();

    void OnCreate() override;
    void OnUpdate() override;
    // Puts the object back: scale 1 and, with an image, its first colour.
    void OnDisable() override;

  private:
    // Plays the state now, or defers it to the next frame when one was played in this frame.
    void Play(ButtonState next, const std::string& stateName, void (ButtomAnim::*again)());

    engine::Ref<engine::Animator> animator_;
    engine::Ref<engine::Image> image_;
    engine::Ref<engine::Button> button_;
    glm::vec4 defaultColor_{1.0f};
};
QV_DESCRIBE(ButtomAnim, enterAnimName, exitAnimName)

}  // namespace QV::NR
