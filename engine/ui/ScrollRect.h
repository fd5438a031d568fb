#pragma once
// The toolkit's scroll area: a content rectangle dragged and glided inside a view rectangle (the viewport, or
// the area's own rectangle without one), with inertia, elastic or clamped edges and a value-changed event
// carrying the normalised position. Its after-updates pass (the late step) moves the content when no drag
// is under way and raises the event at most once per frame, when the content or either bounds changed.
// Main thread only.

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/events/EventHandlers.h"

namespace engine {

// The stages of a rebuild a scroll area takes part in; only the post-layout one does anything.
enum class CanvasUpdate { Prelayout = 0, Layout = 1, PostLayout = 2, PreRender = 3 };

struct Bounds2 {
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 Size() const { return max - min; }
    bool operator==(const Bounds2&) const = default;
};

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
  public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

    Ref<Node> content;
    Ref<Node> viewport;  // empty: the area's own rectangle is the view
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;  // seconds the elastic return roughly takes
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    UIEvent<glm::vec2> onValueChanged;

    glm::vec2 Velocity() const { return velocity_; }
    void SetVelocity(glm::vec2 v) { velocity_ = v; }
    void StopMovement() { velocity_ = glm::vec2(0.0f); }
    bool Dragging() const { return dragging_; }

    // 0 at the content's left or bottom edge in view, 1 at its right or top; set moves the content.
    glm::vec2 NormalizedPosition();
    void SetNormalizedPosition(glm::vec2 value);
    float HorizontalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedAxis(value, 0); }
    float VerticalNormalizedPosition();
    void SetVerticalNormalizedPosition(float value) { SetNormalizedAxis(value, 1); }

    // The post-layout stage takes the content where it is now as the last position, so a programmatic jump
    // before it gives the drag's velocity nothing.
    void Rebuild(CanvasUpdate stage);

    RectTransform* ContentRect() const { return RectTransform::Of(content.Get()); }
    RectTransform* ViewRect() const;

    // Button 0 only, and only while active and enabled. A drag follows the pointer in the view's space from
    // where the content was when it began, so ending and beginning again continues from the content now.
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;

    void OnLateStep() override;
    void OnDisable() override;

  protected:
    void SetContentAnchoredPosition(glm::vec2 position);

  private:
    void UpdateBounds();
    glm::vec2 CalculateOffset(glm::vec2 delta) const;
    void SetNormalizedAxis(float value, int axis);
    void UpdatePrevData();
    bool LocalCursor(const PointerEventData& eventData, glm::vec2& out) const;

    glm::vec2 velocity_{0.0f};
    bool dragging_ = false;
    glm::vec2 pointerStartLocalCursor_{0.0f};
    glm::vec2 contentStartPosition_{0.0f};
    Bounds2 viewBounds_, contentBounds_;
    Bounds2 prevViewBounds_, prevContentBounds_;
    glm::vec2 prevPosition_{0.0f};
    bool hasPrev_ = false;
};

QV_DESCRIBE(ScrollRect, content, viewport, horizontal, vertical, movementType, elasticity, inertia,
            decelerationRate)

}  // namespace engine
