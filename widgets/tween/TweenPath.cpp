/*
 * Moves an object along a chain of Bezier segments by tweening one number, the path position p,
 * from 0 to the last waypoint's index. Each update calls Place, which evaluates the position and,
 * if wanted, the orientation at p and writes them to the node. BoundsOf turns p into a pair of
 * waypoints for both evaluations. Waypoints are read relative to a separate path node when the
 * object has a parent, and as world coordinates otherwise.
 */
#include "widgets/tween/TweenPath.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/anim/Tween.h"
#include "engine/core/Node.h"
#include "frame/base/GameConst.h"
#include "widgets/support/SplineHelper.h"

namespace QV::NR {

TweenPath::~TweenPath() = default;

engine::Node* TweenPath::PathTransform() const {
    if (engine::Node* path = pathTransform_.Get()) return path;
    return transform.Get();
}

void TweenPath::Play(CompleteCallback completeCallback, bool unscaled, bool /*reverse*/) {
    engine::TweenEngine* tweens = engine::TweenEngine::Current();
    engine::Node* node = transform.Get();
    if (tweens == nullptr || node == nullptr) return;
    // The frame for the waypoints must stay apart from the moving object: measured from the object
    // itself, every step would shift the path. The node is kept, so later plays reuse the place
    // recorded at the first one.
    if (!pathTransform_) {
        engine::Transform* parent = node->GetTransform().Parent();
        engine::Node* path =
            engine::Node::Create("TweenPathTransform", parent != nullptr ? parent->GetNode() : nullptr);
        path->GetTransform().SetPosition(node->GetTransform().Position());
        path->GetTransform().SetRotation(node->GetTransform().LocalRotation());
        pathTransform_ = path;
    }
    std::weak_ptr<TweenItem> weak = weak_from_this();
    // One unit of p is one segment, whatever its length: four waypoints run from 0 to 3. The
    // getter returns 0, so each play begins at the first waypoint.
    auto tween = tweens->Float([] { return 0.0f; },
                               [weak](float p) {
                                   if (auto item = weak.lock()) static_cast<TweenPath&>(*item).Place(p);
                               },
                               MaxPos(), Duration);
    // Reset does nothing for paths, so this calls Start directly and has to set the delay itself.
    tween->SetDelay(StartDelay);
    // Targeted at the object, so its stop, pause and resume reach the path too.
    tween->SetTarget(node);
    Start(tween, std::move(completeCallback), unscaled);
}

void TweenPath::Place(float p) {
    engine::Node* node = transform.Get();
    if (node == nullptr) return;
    node->GetTransform().SetPosition(EvaluatePosition(p));
    if (TrackRotation) node->GetTransform().SetRotation(EvaluateOrientation(p));
}

TweenPath::Bounds TweenPath::BoundsOf(float p) const {
    const int n = static_cast<int>(Waypoints.size());
    Bounds out;
    out.s = n <= 1 ? 0.0f : std::clamp(p, 0.0f, static_cast<float>(n - 1));
    const float k = std::round(out.s);
    // Close enough to a waypoint counts as being on it; a equal to b tells the callers to use its
    // values without a curve.
    if (std::abs(out.s - k) <= GameConst::Epsilon) {
        out.a = out.b = static_cast<int>(k) >= n ? 0 : static_cast<int>(k);
        return out;
    }
    out.a = static_cast<int>(std::floor(out.s));
    if (out.a >= n) {
        out.a = 0;
        out.s -= static_cast<float>(n - 1);
    }
    out.b = static_cast<int>(std::ceil(out.s));
    if (out.b >= n) out.b = 0;
    return out;
}

glm::vec3 TweenPath::EvaluatePosition(float p) const {
    engine::Node* path = PathTransform();
    // With no waypoints there is nothing to index, so the path node's own position is the answer.
    if (Waypoints.empty()) return path != nullptr ? path->GetTransform().Position() : glm::vec3(0.0f);
    const Bounds b = BoundsOf(p);
    const Waypoint& wa = Waypoints[static_cast<size_t>(b.a)];
    const Waypoint& wb = Waypoints[static_cast<size_t>(b.b)];
    // The curve parameter is the part of s past a: s = 1.5 with a = 1 gives 0.5. The tangent is
    // added when leaving a waypoint and subtracted when arriving, so neighbouring segments meet in
    // the same direction.
    const glm::vec3 point =
        b.a == b.b ? wa.position
                   : SplineHelper::Bezier3(b.s - static_cast<float>(b.a), wa.position,
                                           wa.position + wa.tangent, wb.position - wb.tangent, wb.position);
    engine::Node* node = transform.Get();
    const bool parented = node != nullptr && node->GetTransform().Parent() != nullptr;
    return parented && path != nullptr ? path->GetTransform().TransformPoint(point) : point;
}

glm::vec3 TweenPath::EvaluateTangent(float p) const {
    engine::Node* path = PathTransform();
    if (Waypoints.empty())
        return path != nullptr ? path->GetTransform().Forward() : glm::vec3(0.0f, 0.0f, 1.0f);
    const Bounds b = BoundsOf(p);
    const Waypoint& wa = Waypoints[static_cast<size_t>(b.a)];
    const Waypoint& wb = Waypoints[static_cast<size_t>(b.b)];
    const glm::vec3 tangent =
        b.a == b.b
            ? wa.tangent
            : SplineHelper::BezierTangent3(b.s - static_cast<float>(b.a), wa.position,
                                           wa.position + wa.tangent, wb.position - wb.tangent, wb.position);
    engine::Node* node = transform.Get();
    const bool parented = node != nullptr && node->GetTransform().Parent() != nullptr;
    // A direction is only rotated; the path node's position and scale must not enter it.
    return parented && path != nullptr ? path->GetTransform().Rotation() * tangent : tangent;
}

glm::quat TweenPath::EvaluateOrientation(float p) const {
    engine::Node* path = PathTransform();
    const glm::quat keep =
        path != nullptr ? path->GetTransform().Rotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (Waypoints.empty()) return keep;
    const glm::vec3 tangent = EvaluateTangent(p);
    // A zero tangent has no direction and cannot be normalized, so the path node's rotation is
    // used instead. The value compared is the squared length.
    if (glm::dot(tangent, tangent) <= GameConst::Epsilon) return keep;
    const glm::vec3 up = path != nullptr ? path->GetTransform().Up() : glm::vec3(0.0f, 1.0f, 0.0f);
    return glm::quatLookAtLH(glm::normalize(tangent), up);
}

}  // namespace QV::NR
