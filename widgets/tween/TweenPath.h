#pragma once
// A path item: the world position (and, with TrackRotation, the rotation) along Bezier segments between
// waypoints, placed through a "TweenPathTransform" made beside the object on its first play.

#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "binding/HandleTraits.h"
#include "widgets/tween/TweenItem.h"

namespace QV::NR {

struct Waypoint {
    glm::vec3 position{0.0f};
    glm::vec3 tangent{0.0f};
};
QV_DESCRIBE(Waypoint, position, tangent)

class TweenPath : public TweenItem {
  public:
    explicit TweenPath(engine::Node* target = nullptr) : TweenItem(TweenItemType::Path, target) {}
    ~TweenPath() override;

    std::vector<Waypoint> Waypoints;
    int Resolution = 20;  // kept with the item; the running game does not read it
    bool TrackRotation = false;

    float MinPos() const { return 0.0f; }
    float MaxPos() const { return static_cast<float>(Waypoints.size()) - 1.0f; }
    // The temporary path transform when it exists, else the item's transform.
    engine::Node* PathTransform() const;

    void Play(CompleteCallback completeCallback, bool unscaled, bool reverse) override;
    void Reset() override {}

    glm::vec3 EvaluatePosition(float p) const;
    glm::vec3 EvaluateTangent(float p) const;
    glm::quat EvaluateOrientation(float p) const;

  private:
    struct Bounds {
        int a = 0;
        int b = 0;
        float s = 0.0f;
    };
    Bounds BoundsOf(float p) const;
    void Place(float p);

    engine::Ref<engine::Node> pathTransform_;
};
QV_DESCRIBE(TweenPath, Duration, StartDelay, AnimationCurve, WrapMode, Waypoints, Resolution, TrackRotation)

}  // namespace QV::NR

// Read from templates by their fields; scripts hold them as shared handles.
namespace binding {
template <>
inline constexpr bool kDescribedCrossesAsHandle<QV::NR::TweenPath> = true;
}  // namespace binding
