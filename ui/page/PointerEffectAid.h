#pragma once
// The pointer effects on the pointer-effect canvas: a particle burst at each press of the primary button,
// from the resource preloader and back to it once finished, and one reused long-press indicator. Main
// thread only.

#include <deque>
#include <string_view>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Animator;
class Node;
class ParticleSystem;
}  // namespace engine

namespace QV::NR {

class PointerEffectAid : public engine::Component {
  public:
    static constexpr int MAX_COUNT = 10;
    static constexpr std::string_view EFFECT_PATH = "artsres/prefabs/ui/common/click_effect.prefab";
    static constexpr std::string_view LONG_PRESS_EFFECT_PATH =
        "arts/effects_ui/common/static_prefabs/common_longpress.prefab";

    PointerEffectAid();

    // The click effects alive, oldest first.
    std::deque<engine::Ref<engine::ParticleSystem>> playingList;
    engine::Ref<engine::Animator> m_LongPressEffect;
    const int m_LongPressAnimHash;

    void ShowLongPressEffect(float duration);
    void HideLongPressEffect();
    // pos: a point in this aid's own rectangle.
    void CreateClickEffect(glm::vec2 pos);
    // Empties the queue; the effect objects are left alone.
    void Clear() { playingList.clear(); }

    void OnUpdate() override;

  private:
    // The pointer's position as a local point of this rectangle, seen by the page camera.
    glm::vec2 PointerLocalPoint() const;
    // An instance of the template from the preloader, under this aid at scale 1; null when none is made.
    engine::Node* TakeEffect(std::string_view path);
};

QV_DESCRIBE_EMPTY(PointerEffectAid)

}  // namespace QV::NR
