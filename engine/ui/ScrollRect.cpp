/*
 * Turns pointer drags, leftover velocity and normalised values into the content's anchored
 * position. View and content bounds are both kept in the view's local space, and UpdateBounds has
 * to refresh them before CalculateOffset or the normalised getters compare them. OnBeginDrag
 * records where cursor and content were, and OnDrag places the content from that record.
 * OnLateStep springs or glides the content when no drag is held, samples velocity while one is,
 * and compares against the prev fields to decide whether to raise the event.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/ui/CanvasParts.h"

namespace engine {

namespace {

// How far past an edge a drag of `overStretching` beyond it shows, for a view of length viewSize.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize == 0.0f) return 0.0f;
    // The result keeps the sign of the stretch and nears viewSize without reaching it: 100 past
    // the edge of a 100 long view shows about 35.5.
    return (1.0f - 1.0f / (std::abs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize *
           (overStretching < 0.0f ? -1.0f : 1.0f);
}

// A critically damped step towards target over roughly smoothTime seconds; velocity carries between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    // The floor keeps omega finite when smoothTime is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // A rational approximation of e to the power -x, close for small steps: x = 1 gives about
    // 0.368.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Never overshoot the target.
    if ((target - current > 0.0f) == (output > target)) {
        output = target;
        velocity = deltaTime > 0.0f ? (output - target) / deltaTime : 0.0f;
    }
    return output;
}

}  // namespace

RectTransform* ScrollRect::ViewRect() const {
    if (RectTransform* view = RectTransform::Of(viewport.Get())) return view;
    return RectTransform::Of(GetNode());
}

void ScrollRect::UpdateBounds() {
    RectTransform* view = ViewRect();
    RectTransform* contentRect = ContentRect();
    if (view == nullptr) return;
    const Rect viewRect = view->GetRect();
    viewBounds_ = {viewRect.Min(), viewRect.Max()};
    if (contentRect == nullptr) {
        contentBounds_ = {};
        return;
    }
    // Going through world space counts the content's own scale and rotation; the result is the
    // axis-aligned box around its four corners.
    const glm::mat4 toView = view->WorldToLocal();
    glm::vec2 lo(INFINITY), hi(-INFINITY);
    for (const glm::vec3& corner : contentRect->WorldCorners()) {
        const glm::vec2 p(toView * glm::vec4(corner, 1.0f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // A content shorter than the view sits in it by its pivot, as far as the edges go.
    const glm::vec2 excess = viewBounds_.Size() - (hi - lo);
    const glm::vec2 pivot = contentRect->Pivot();
    for (int axis = 0; axis < 2; ++axis) {
        // Widening makes the content bounds as long as the view, so a short content has one
        // resting place. With a view of 100, a content of 60 and pivot 1, the low edge drops by 40
        // and the high edge stays.
        if (excess[axis] <= 0.0f) continue;
        lo[axis] -= excess[axis] * pivot[axis];
        hi[axis] += excess[axis] * (1.0f - pivot[axis]);
    }
    contentBounds_ = {lo, hi};
}

glm::vec2 ScrollRect::CalculateOffset(glm::vec2 delta) const {
    glm::vec2 offset(0.0f);
    if (movementType == MovementType::Unrestricted) return offset;
    glm::vec2 lo = contentBounds_.min + delta;
    glm::vec2 hi = contentBounds_.max + delta;
    const bool enabled[2] = {horizontal, vertical};
    for (int axis = 0; axis < 2; ++axis) {
        if (!enabled[axis]) continue;
        // A gap at the low edge is tested first. For a view from 0 to 100 and content from 10 to
        // 160 the offset is -10, the move that closes the gap.
        if (lo[axis] > viewBounds_.min[axis])
            offset[axis] = viewBounds_.min[axis] - lo[axis];
        else if (hi[axis] < viewBounds_.max[axis])
            offset[axis] = viewBounds_.max[axis] - hi[axis];
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(glm::vec2 position) {
    RectTransform* contentRect = ContentRect();
    if (contentRect == nullptr) return;
    const glm::vec2 current = contentRect->AnchoredPosition();
    // A disabled axis keeps its present coordinate, whatever the drag or glide asked for.
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    if (position != current) {
        contentRect->SetAnchoredPosition(position);
        UpdateBounds();
    }
}

void ScrollRect::UpdatePrevData() {
    RectTransform* contentRect = ContentRect();
    prevPosition_ = contentRect != nullptr ? contentRect->AnchoredPosition() : glm::vec2(0.0f);
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
    hasPrev_ = true;
}

bool ScrollRect::LocalCursor(const PointerEventData& eventData, glm::vec2& out) const {
    RectTransform* view = ViewRect();
    if (view == nullptr) return false;
    const auto local =
        RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, eventData.position, nullptr);
    if (!local) return false;
    out = *local;
    return true;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left) return;
    // Stops a glide even if no drag follows. A content outside its edges still springs back in
    // OnLateStep, which also acts on a non-zero offset.
    velocity_ = glm::vec2(0.0f);
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left || !IsActiveAndEnabled() || ContentRect() == nullptr) return;
    UpdateBounds();
    if (!LocalCursor(eventData, pointerStartLocalCursor_)) return;
    contentStartPosition_ = ContentRect()->AnchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left) return;
    dragging_ = false;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    if (!dragging_ || eventData.button != PointerButton::Left || !IsActiveAndEnabled()) return;
    RectTransform* contentRect = ContentRect();
    glm::vec2 cursor;
    if (contentRect == nullptr || !LocalCursor(eventData, cursor)) return;
    UpdateBounds();
    // Measured from the start of the drag rather than from the last event, so edge corrections do
    // not build up and the content meets the cursor again when it returns.
    glm::vec2 position = contentStartPosition_ + (cursor - pointerStartLocalCursor_);
    // The bounds describe the content where it is now, so the wanted position is passed as a
    // difference from the current one.
    const glm::vec2 offset = CalculateOffset(position - contentRect->AnchoredPosition());
    position += offset;
    if (movementType == MovementType::Elastic) {
        const glm::vec2 viewSize = viewBounds_.Size();
        // The position was just pulled fully back to the edge; this lets part of the stretch out
        // again. For 50 past the edge of a 100 long view the offset is -50 and the content ends
        // about 21.6 past it.
        for (int axis = 0; axis < 2; ++axis)
            if (offset[axis] != 0.0f) position[axis] -= RubberDelta(offset[axis], viewSize[axis]);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = glm::vec2(0.0f);
}

void ScrollRect::OnLateStep() {
    RectTransform* contentRect = ContentRect();
    if (contentRect == nullptr) return;
    UpdateBounds();
    // On the first pass the present state becomes the reference, so merely starting up raises no
    // event.
    if (!hasPrev_) UpdatePrevData();
    const float dt = static_cast<float>(Time::UnscaledDeltaTime());
    const glm::vec2 offset = CalculateOffset(glm::vec2(0.0f));
    if (!dragging_ && (offset != glm::vec2(0.0f) || velocity_ != glm::vec2(0.0f))) {
        glm::vec2 position = contentRect->AnchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            // The spring takes precedence over inertia on an axis outside its edge, and runs even
            // with inertia off.
            if (movementType == MovementType::Elastic && offset[axis] != 0.0f) {
                float speed = velocity_[axis];
                position[axis] =
                    SmoothDamp(position[axis], position[axis] + offset[axis], speed, elasticity, dt);
                if (std::abs(speed) < 1.0f) speed = 0.0f;
                velocity_[axis] = speed;
            } else if (inertia) {
                // Raising the rate to dt makes the decay independent of the step length: at 0.135,
                // two half-second steps each keep about 0.367, together 0.135.
                velocity_[axis] *= std::pow(decelerationRate, dt);
                // Without this cut-off the decay would only approach zero and keep the movement
                // branch running.
                if (std::abs(velocity_[axis]) < 1.0f) velocity_[axis] = 0.0f;
                position[axis] += velocity_[axis] * dt;
            } else {
                velocity_[axis] = 0.0f;
            }
        }
        if (movementType == MovementType::Clamped) {
            // Corrects the glide before it is applied. An elastic content may pass the edge here
            // and is sprung back from the next step on.
            position += CalculateOffset(position - contentRect->AnchoredPosition());
        }
        SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia && dt > 0.0f) {
        const glm::vec2 newVelocity = (contentRect->AnchoredPosition() - prevPosition_) / dt;
        // Smooths the sampled speed: with dt 0.02 the new sample weighs 0.2, so going from 0
        // towards 100 gives 20. From 0.1 seconds up the sample replaces the old velocity outright.
        velocity_ = velocity_ + (newVelocity - velocity_) * std::min(1.0f, dt * 10.0f);
    }
    if (viewBounds_ != prevViewBounds_ || contentBounds_ != prevContentBounds_ ||
        contentRect->AnchoredPosition() != prevPosition_) {
        const glm::vec2 value = NormalizedPosition();
        // Stored before the event, so a listener that moves the content causes a difference the
        // next pass will see.
        UpdatePrevData();
        onValueChanged.Invoke(value);
    }
}

void ScrollRect::Rebuild(CanvasUpdate stage) {
    if (stage != CanvasUpdate::PostLayout) return;
    UpdateBounds();
    UpdatePrevData();
}

float ScrollRect::HorizontalNormalizedPosition() {
    UpdateBounds();
    const float hidden = contentBounds_.Size().x - viewBounds_.Size().x;
    // With nothing hidden there is no ratio to take and the division below would be by zero or
    // less, so the answer is one of the two ends.
    if (hidden <= 0.0f) return viewBounds_.min.x > contentBounds_.min.x ? 1.0f : 0.0f;
    // For a view from 0 to 100 and content from -50 to 250, 200 is hidden and the value is 50 /
    // 200 = 0.25.
    return (viewBounds_.min.x - contentBounds_.min.x) / hidden;
}

float ScrollRect::VerticalNormalizedPosition() {
    UpdateBounds();
    const float hidden = contentBounds_.Size().y - viewBounds_.Size().y;
    if (hidden <= 0.0f) return viewBounds_.min.y > contentBounds_.min.y ? 1.0f : 0.0f;
    return (viewBounds_.min.y - contentBounds_.min.y) / hidden;
}

glm::vec2 ScrollRect::NormalizedPosition() {
    return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()};
}

void ScrollRect::SetNormalizedPosition(glm::vec2 value) {
    SetNormalizedAxis(value.x, 0);
    SetNormalizedAxis(value.y, 1);
}

void ScrollRect::SetNormalizedAxis(float value, int axis) {
    RectTransform* contentRect = ContentRect();
    if (contentRect == nullptr) return;
    UpdateBounds();
    const float hidden = contentBounds_.Size()[axis] - viewBounds_.Size()[axis];
    // The inverse of the getters: value 0.25 with 200 hidden puts the content's low edge 50 below
    // the view's. The value is not limited to 0 to 1, and the horizontal and vertical switches are
    // not consulted.
    const float boundsMin = viewBounds_.min[axis] - value * hidden;
    glm::vec2 position = contentRect->AnchoredPosition();
    const float target = position[axis] + boundsMin - contentBounds_.min[axis];
    // Differences up to 0.01 are ignored, which also leaves the velocity running.
    if (std::abs(position[axis] - target) > 0.01f) {
        position[axis] = target;
        contentRect->SetAnchoredPosition(position);
        velocity_[axis] = 0.0f;
        UpdateBounds();
    }
}

}  // namespace engine
