/*
 * Turns pointer drags into camera movement over the ground in two stages. Drag events only add to
 * unApplyOffsetX; the late step then applies a share of it each frame, moves the camera through
 * Limit and keeps the rest. Ending a drag turns the last applied share into a shrinking glide that
 * feeds the same store. Init must have taken the camera's ground directions first, since both
 * movement and limit are expressed in them.
 */
#include "map/camera/MainCityCameraController.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/content/Scenes.h"
#include "engine/core/Time.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "frame/objects/Utils.h"

namespace QV::NR {

namespace {

// The frame time the smoothing and the glide are given for.
constexpr double kReferenceFrame = 0.0167;

glm::vec3 Flat(const glm::vec3& v) {
    const glm::vec3 flat(v.x, 0.0f, v.z);
    const float length = glm::length(flat);
    // A purely vertical vector has no ground direction; returning zero avoids dividing by a zero
    // length.
    return length > 0.0f ? flat / length : glm::vec3(0.0f);
}

bool MultiTouch() {
    return engine::Input::TouchCount() > 1;
}

}  // namespace

// Makes drag distances independent of resolution: on a 1440-pixel-high screen the scale is 0.5, so
// a 100-pixel drag counts as 50.
glm::vec2 MainCityCameraController::NormalisedPointer() {
    // Measured against a 720-pixel-high screen.
    const float scale = 720.0f / static_cast<float>(engine::Screen::Height());
    return engine::Input::MousePosition() * scale;
}

void MainCityCameraController::Init(HitAction hit, engine::Camera* cam) {
    BindCamera(cam);
    engine::Camera* bound = mainCam.Get();
    if (bound == nullptr) return;
    engine::Transform& transform = bound->GetTransform();
    transform.SetLocalPosition(centerPos);
    hitCallback = std::move(hit);
    rightDir = Flat(transform.Right());
    // For a camera pitched downward, the flattened up vector is the ground direction that runs up
    // the screen.
    upDir = Flat(transform.Up());
}

void MainCityCameraController::BindCamera(engine::Camera* cam) {
    if (mainCam) return;
    mainCam = cam != nullptr ? cam : engine::Camera::Main();
}

void MainCityCameraController::SetCameraPositionToTarget(engine::Node* focusTarget) {
    engine::Camera* cam = mainCam.Get();
    if (focusTarget == nullptr || isDrag || cam == nullptr) return;
    const glm::vec3 p = focusTarget->GetTransform().LocalPosition() + centerPos;
    cam->GetTransform().SetLocalPosition(Limit({p.x, centerPos.y, p.z}));
}

void MainCityCameraController::OnBeginDrag(engine::PointerEventData& /*eventData*/) {
    if (MultiTouch()) return;
    lastPosition = NormalisedPointer();
    isDrag = true;
}

void MainCityCameraController::OnDrag(engine::PointerEventData& /*eventData*/) {
    if (MultiTouch()) return;
    const glm::vec2 now = NormalisedPointer();
    // Adds rather than assigns, so several drag events between two late steps all count.
    unApplyOffsetX += now - lastPosition;
    lastPosition = now;
}

void MainCityCameraController::OnEndDrag(engine::PointerEventData& /*eventData*/) {
    isDrag = false;
    // Must read lastApplyOffsetX before it is cleared below. With 10 last applied, a glide time of
    // 0.2 and a fixed step of 0.02, the glide loses 1 per reference frame.
    deltaSlowDown = lastApplyOffsetX / slowDownTime * static_cast<float>(engine::Time::FixedDeltaTime());
    leftOffsetX = lastApplyOffsetX;
    lastApplyOffsetX = glm::vec2(0.0f);
    lastPosition = glm::vec2(0.0f);
}

void MainCityCameraController::OnPointerClick(engine::PointerEventData& /*eventData*/) {
    if (isDrag) return;
    const glm::vec2 at = engine::Input::MousePosition();
    engine::Node* hit = Utils::RaycastScene({at.x, at.y, 0.0f});
    if (hit != nullptr && hitCallback) hitCallback(hit);
}

void MainCityCameraController::OnLateStep() {
    if (!enableDrag || MultiTouch()) return;
    if (!mainCam) {
        if (engine::Scenes::ActiveSceneName() != kMainCityScene) return;
        // Passes the stored callback back in, so binding late keeps the handler that was set
        // earlier.
        Init(hitCallback, nullptr);
    }
    const float frames = static_cast<float>(engine::Time::UnscaledDeltaTime() / kReferenceFrame);
    if (!isDrag) {
        const glm::vec2 step = deltaSlowDown * frames;
        // Once the remainder is shorter than the step, subtracting would overshoot zero and send
        // the glide backwards, so it ends here.
        if (glm::length(leftOffsetX) < glm::length(step)) {
            leftOffsetX = glm::vec2(0.0f);
            deltaSlowDown = glm::vec2(0.0f);
        } else {
            leftOffsetX -= step;
        }
        unApplyOffsetX += leftOffsetX;
    }
    engine::Camera* cam = mainCam.Get();
    if (cam == nullptr) return;
    // Compounds the smoothing over elapsed reference frames: with smoothRate 0.5, one frame
    // applies 0.5 of the store and a frame twice as long applies 0.75, the same as two single
    // ones.
    const float f = 1.0f - std::pow(1.0f - smoothRate, frames);
    const glm::vec2 a = unApplyOffsetX * f;
    engine::Transform& transform = cam->GetTransform();
    // Subtracted, so the camera moves against the drag and the ground appears to follow the
    // pointer.
    transform.SetLocalPosition(Limit(transform.LocalPosition() - (rightDir * a.x + upDir * a.y) * moveRate));
    unApplyOffsetX -= a;
    lastApplyOffsetX = a;
}

void MainCityCameraController::OnDisable() {
    leftOffsetX = deltaSlowDown = unApplyOffsetX = lastApplyOffsetX = glm::vec2(0.0f);
}

void MainCityCameraController::OnDestroy() {
    hitCallback = nullptr;
}

glm::vec3 MainCityCameraController::Limit(const glm::vec3& p) const {
    glm::vec3 v = p - centerPos;
    float r = glm::dot(v, rightDir);
    float u = glm::dot(v, upDir);
    if (r > radius.x) {
        v = radius.x * rightDir + u * upDir;
        // r is updated with v because the upDir checks below rebuild v from it. With radius.x 10
        // and radius.z 5, r 14 and u 8 end at the corner 10, 5.
        r = radius.x;
    }
    if (r < radius.y) {
        v = radius.y * rightDir + u * upDir;
        r = radius.y;
    }
    if (u > radius.z) {
        v = radius.z * upDir + r * rightDir;
        u = radius.z;
    }
    if (u < radius.w) v = radius.w * upDir + r * rightDir;
    return v + centerPos;
}

}  // namespace QV::NR
