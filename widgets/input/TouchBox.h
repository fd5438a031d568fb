#pragma once
// Reports every drag move's delta and decides once per drag whether the drag is horizontal (1) or vertical
// (2): the first axis to leave checkRadius pixels from the start, horizontal winning a tie. Main thread only.

#include <functional>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/ui/events/EventHandlers.h"

namespace QV::NR {

class TouchBox : public engine::Component,
                 public engine::IDragHandler,
                 public engine::IBeginDragHandler,
                 public engine::IEndDragHandler {
  public:
    using TouchEventDelegate = std::function<void(float x, float y)>;

    TouchEventDelegate onDragCallback;
    float checkRadius = 10.0f;  // pixels
    bool curDragStatus = false, lastDragStatus = false;
    glm::vec2 startPosition{0.0f}, lastPosition{0.0f};
    int type = 0;  // 0 not decided, 1 horizontal, 2 vertical
    float offsetX = 0.0f, offsetY = 0.0f;

    glm::vec2 GetOffset() const { return {offsetX, offsetY}; }

    void OnDrag(engine::PointerEventData& eventData) override;
    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;

    void OnCreate() override { type = 0; }
    void OnLateStep() override { lastDragStatus = curDragStatus; }
    void OnDestroy() override { onDragCallback = nullptr; }
};
QV_DESCRIBE(TouchBox, checkRadius)

}  // namespace QV::NR
