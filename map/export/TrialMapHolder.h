#pragma once
// QV.Components.TrialMap: a trial map's clickable check points, numbered from 1 in array order; a release
// over one hands its number to the click callback. The camera, hud and camera fields are kept for scripts.

#include <functional>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/events/EventHandlers.h"

namespace engine {
class Camera;
class Node;
}  // namespace engine

namespace QV::Components::TrialMap {

class TrialCheckPoint : public engine::Component, public engine::IPointerUpHandler {
  public:
    std::function<void(int)> clickCallback;
    engine::Ref<engine::Node> checkPointAid;

    void SetIndex(int index) { index_ = index; }
    int Index() const { return index_; }
    void OnPointerUp(engine::PointerEventData& eventData) override;

  private:
    int index_ = 0;
};

class TrialMapHolder : public engine::Component {
  public:
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::Node> hud;
    std::vector<engine::Ref<engine::Node>> checkPoints;
    glm::vec3 originCameraPos{0.0f};
    float cameraRange = 0.0f;

    // Numbers the check points 1, 2, ... in array order; the camera is not used.
    void InitCheckPoints(engine::Camera* cam);
    // By 0-based array position; null outside the array.
    engine::Node* GetGameObjectOnPos(int pos) const;
    void AddClickCallback(std::function<void(int)> click);
    // By 1-based number: the check point's world position; (0, 0, 0) outside the array.
    glm::vec3 GetPosition(int index) const;
};

constexpr auto qvDescribeFields(TrialMapHolder*) {
    using H = TrialMapHolder;
    return std::make_tuple(engine::MakeField("camera", &H::camera), engine::MakeField("hud", &H::hud),
                           engine::MakeField("checkPoints", &H::checkPoints),
                           engine::MakeField("originCameraPos", &H::originCameraPos),
                           engine::MakeField("cameraRange", &H::cameraRange));
}
constexpr const char* qvDescribeName(TrialMapHolder*) {
    return "TrialMapHolder";
}

constexpr auto qvDescribeFields(TrialCheckPoint*) {
    return std::make_tuple(engine::MakeField("checkPointAid", &TrialCheckPoint::checkPointAid));
}
constexpr const char* qvDescribeName(TrialCheckPoint*) {
    return "TrialCheckPoint";
}

}  // namespace QV::Components::TrialMap
