/*
 * Shows touch feedback at the pointer: a particle effect for each accepted click and one
 * long-press animation that is kept and reused. OnUpdate starts click effects and queues them in
 * playingList, then hands finished ones back to the preloader from the front. Both kinds are
 * fetched through TakeEffect and placed with PointerLocalPoint.
 */
#include "ui/page/PointerEffectAid.h"

#include <string>

#include <glm/gtc/quaternion.hpp>

#include "assets/preload/ResourcePrealoder.h"
#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "frame/facade/QVFacade.h"
#include "ui/page/PageRoot.h"

namespace QV::NR {

PointerEffectAid::PointerEffectAid()
    : m_LongPressAnimHash(engine::Animator::StringToHash("common_longpress")) {}

// Without a RectTransform, or when the screen point cannot be converted, the result is the local
// origin. The camera comes from the PageRoot above; with none found, null is passed.
glm::vec2 PointerEffectAid::PointerLocalPoint() const {
    const engine::RectTransform* rect = engine::RectTransform::Of(GetNode());
    if (rect == nullptr) return glm::vec2(0.0f);
    const PageRoot* root = GetNode()->GetComponentInParent<PageRoot>();
    const auto local = engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        *rect, engine::Input::MousePosition(), root != nullptr ? root->uiCamera.Get() : nullptr);
    return local.value_or(glm::vec2(0.0f));
}

void PointerEffectAid::OnUpdate() {
    if (engine::Input::GetMouseButtonDown(0)) CreateClickEffect(PointerLocalPoint());
    ResourcePrealoder* preloader = QVFacade::ResPreloader();
    // Only the head is looked at: a finished effect behind one still playing waits its turn.
    while (!playingList.empty()) {
        engine::ParticleSystem* head = playingList.front().Get();
        if (head != nullptr && head->IsPlaying()) break;
        // An effect destroyed elsewhere reads as null and only leaves the list; there is nothing
        // to hand back.
        playingList.pop_front();
        if (head != nullptr && preloader != nullptr) preloader->DestroyObject(head->GetNode());
    }
}

engine::Node* PointerEffectAid::TakeEffect(std::string_view path) {
    ResourcePrealoder* preloader = QVFacade::ResPreloader();
    engine::Node* effect = preloader != nullptr ? preloader->CreateGameObject(std::string(path)) : nullptr;
    if (effect == nullptr) return nullptr;
    effect->SetParent(GetNode(), true);
    // Set after the parenting, so the local scale is one whatever SetParent made of it.
    effect->GetTransform().SetLocalScale(glm::vec3(1.0f));
    return effect;
}

void PointerEffectAid::CreateClickEffect(glm::vec2 pos) {
    // Finished effects still in the list count too, so at the limit a click is dropped, not
    // queued.
    if (static_cast<int>(playingList.size()) >= MAX_COUNT) return;
    engine::Node* effect = TakeEffect(EFFECT_PATH);
    if (effect == nullptr) return;
    auto* particles = effect->GetComponent<engine::ParticleSystem>();
    if (particles == nullptr) {
        // Not a click effect: nothing to wait for, so it goes back at once.
        QVFacade::ResPreloader()->DestroyObject(effect);
        return;
    }
    particles->GetTransform().SetLocalPosition({pos.x, pos.y, 0.0f});
    // The glm constructor takes w first, so this is the identity rotation.
    particles->GetTransform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    particles->Play(true);
    playingList.emplace_back(particles);
}

void PointerEffectAid::ShowLongPressEffect(float duration) {
    // Empty on the first call and again if the effect was destroyed; otherwise the same one is
    // replayed.
    if (!m_LongPressEffect) {
        engine::Node* effect = TakeEffect(LONG_PRESS_EFFECT_PATH);
        if (effect == nullptr) return;
        m_LongPressEffect = effect->GetComponent<engine::Animator>();
        if (!m_LongPressEffect) return;
    }
    engine::Animator* animator = m_LongPressEffect.Get();
    const glm::vec2 local = PointerLocalPoint();
    animator->GetTransform().SetLocalPosition({local.x, local.y, 0.0f});
    // Stretches the clip to the press: with duration 2 the speed is 0.5, and a one-second clip
    // takes two seconds. duration must be above zero.
    animator->speed = 1.0f / duration;
    animator->Play(m_LongPressAnimHash, 0, 0.0f);
}

void PointerEffectAid::HideLongPressEffect() {
    engine::Animator* animator = m_LongPressEffect.Get();
    if (animator == nullptr) return;
    // Undoes the stretched speed, then jumps to normalized time 1, so the clip's last pose is what
    // remains.
    animator->speed = 1.0f;
    animator->Play(m_LongPressAnimHash, 0, 1.0f);
}

}  // namespace QV::NR
