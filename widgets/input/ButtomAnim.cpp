/*
 * Turns pointer events into flags, and PlayAnim compares these with the current state to choose an
 * animation. Play carries it out or leaves it in a single delayed slot, which OnUpdate empties in
 * the following frame.
 */
#include "widgets/input/ButtomAnim.h"

#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace QV::NR {

void ButtomAnim::OnCreate() {
    state = ButtonState::idle;
    animator_ = GetNode()->GetComponent<engine::Animator>();
    image_ = GetNode()->GetComponent<engine::Image>();
    button_ = GetNode()->GetComponent<engine::Button>();
    if (engine::Image* image = image_.Get()) defaultColor_ = image->Color();
}

void ButtomAnim::OnPointerEnter(engine::PointerEventData&) {
    enter = true;
    PlayAnim();
}

void ButtomAnim::OnPointerExit(engine::PointerEventData&) {
    // While pressed, enter stays true, so PlayAnim returns early and the pressed look remains.
    if (!down) enter = false;
    PlayAnim();
}

void ButtomAnim::OnPointerDown(engine::PointerEventData&) {
    down = true;
    PlayAnim();
}

void ButtomAnim::OnPointerUp(engine::PointerEventData&) {
    down = false;
    PlayAnim();
}

void ButtomAnim::PlayAnim() {
    // A node without a button is not held back.
    if (const engine::Button* button = button_.Get(); button != nullptr && !button->interactable) return;
    if (down) {
        if (enter && state == ButtonState::idle) PlayEnterAnim();
        if (down && enter) return;
    }
    if (state == ButtonState::press) PlayExitAnim();
}

void ButtomAnim::PlayEnterAnim() {
    Play(ButtonState::press, enterAnimName, &ButtomAnim::PlayEnterAnim);
}

void ButtomAnim::PlayExitAnim() {
    Play(ButtonState::idle, exitAnimName, &ButtomAnim::PlayExitAnim);
}

void ButtomAnim::Play(ButtonState next, const std::string& stateName, void (ButtomAnim::*again)()) {
    const int64_t frame = engine::Time::FrameCount();
    if (frame == lastPlayFrame) {
        engine::Ref<engine::Component> self(this);
        // A press played in frame 100 and released in it leaves the exit for frame 101. The state
        // changes only when the animation plays, and a later request replaces the waiting one.
        delayPlayAnim = DelayPlayAnim{frame + 1, [self, again] {
                                          if (auto* anim = static_cast<ButtomAnim*>(self.Get()))
                                              (anim->*again)();
                                      }};
        return;
    }
    state = next;
    if (engine::Animator* animator = animator_.Get()) animator->Play(stateName, 0);
    lastPlayFrame = frame;
}

void ButtomAnim::OnUpdate() {
    if (!delayPlayAnim || delayPlayAnim->playFrame != engine::Time::FrameCount()) return;
    // Taken out before the call, since the action may fill the slot again and a later reset would
    // lose that.
    const std::function<void()> play = std::move(delayPlayAnim->playAction);
    delayPlayAnim.reset();
    if (play) play();
}

void ButtomAnim::OnDisable() {
    GetTransform().SetLocalScale({1.0f, 1.0f, 1.0f});
    if (engine::Image* image = image_.Get()) image->SetColor(defaultColor_);
}

}  // namespace QV::NR
