#pragma once
// Pans the main city's camera across the ground under the player's drags, with smoothing that is the same at
// any frame rate, a glide after release and a rectangular limit around a home position, and hands tapped
// scene objects to a callback. Binds itself to the main camera once a frame while the active scene is
// "scene_zhucheng". Scripts do not see it. Main thread only.

#include <functional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/render/Rendering.h"
#include "engine/ui/events/EventHandlers.h"

namespace QV::NR {

class MainCityCameraController : public engine::Component,
                                 public engine::IBeginDragHandler,
                                 public engine::IDragHandler,
                                 public engine::IEndDragHandler,
                                 public engine::IPointerClickHandler {
  public:
    using HitAction = std::function<void(engine::Node*)>;
    static constexpr const char* kMainCityScene = "scene_zhucheng";

    // Binds the camera (keeping one already bound); without any, nothing else. Otherwise puts it at the home
    // position and takes its ground directions.
    void Init(HitAction hit, engine::Camera* cam);
    // Keeps a bound camera; otherwise the given one, or the main camera for none.
    void BindCamera(engine::Camera* cam);
    // Outside a drag: the camera goes to the target's local position plus home, at home's height, limited.
    void SetCameraPositionToTarget(engine::Node* focusTarget);
    void ChangeMoveAttribute(float rate, float smooth) {
        moveRate = rate;
        smoothRate = smooth;
    }
    const HitAction& HitCallback() const { return hitCallback; }
    void SetHitCallback(HitAction hit) { hitCallback = std::move(hit); }

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnLateStep() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The limit of a position around home: held between radius.y and .x along rightDir and .w and .z along
    // upDir; a limited position lies at home's height.
    glm::vec3 Limit(const glm::vec3& p) const;

    float moveRate = 1.0f;
    float smoothRate = 0.5f;
    float slowDownTime = 0.2f;
    glm::vec2 lastPosition{0.0f};
    glm::vec2 unApplyOffsetX{0.0f};
    glm::vec2 lastApplyOffsetX{0.0f};
    glm::vec2 leftOffsetX{0.0f};
    glm::vec2 deltaSlowDown{0.0f};
    glm::vec3 upDir{0.0f};
    glm::vec3 rightDir{0.0f};
    bool isDrag = false;
    bool isLastDrag = false;
    HitAction hitCallback;
    engine::Ref<engine::Camera> mainCam;
    bool enableDrag = true;
    glm::vec3 centerPos{0.0f};
    glm::vec4 radius{0.0f};

  private:
    static glm::vec2 NormalisedPointer();
};

// Scene files give the tuning values and the limits.
constexpr auto qvDescribeFields(MainCityCameraController*) {
    using M = MainCityCameraController;
    return std::make_tuple(
        engine::MakeField("moveRate", &M::moveRate), engine::MakeField("smoothRate", &M::smoothRate),
        engine::MakeField("slowDownTime", &M::slowDownTime), engine::MakeField("enableDrag", &M::enableDrag),
        engine::MakeField("centerPos", &M::centerPos), engine::MakeField("radius", &M::radius));
}
constexpr const char* qvDescribeName(MainCityCameraController*) {
    return "MainCityCameraController";
}

}  // namespace QV::NR
