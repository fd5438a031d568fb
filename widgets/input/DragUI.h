#pragma once
// An item dragged freely over the items of its DropBox: at the end of a drag a script function hears its
// distance to every item's starting place (in the drop box's order) and its index, and it snaps back. Which
// slot it belongs to is the script's decision. Without a DropBox parent it never drags. Main thread only.

#include <functional>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/events/EventHandlers.h"

namespace QV::NR {

class DropBox;

class DragUI : public engine::Component,
               public engine::IBeginDragHandler,
               public engine::IEndDragHandler,
               public engine::IDragHandler {
  public:
    using DragEndCallBack = std::function<void(std::vector<float> distances, int index)>;

    int index = 0;  // its number in its drop box
    bool isOnDrag = false;

    void SetDragEndCallBack(DragEndCallBack callback) { dragEndCallBack_ = std::move(callback); }
    // Not interactive, and this component disabled, so the event system sends it nothing.
    void Close();
    void Open();
    void ResetPos();
    bool Interactabel() const { return interactabel_; }
    DropBox* GetDropBox() const;

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;

    void OnStart() override;

  private:
    glm::vec3 oriPos{0.0f};
    int oriSiblingIndex = 0;
    engine::Ref<engine::Component> dropBox_;
    std::vector<glm::vec3> dragUIPoses;  // the drop box's items' world positions, taken at start
    DragEndCallBack dragEndCallBack_;
    bool interactabel_ = false;
};
QV_DESCRIBE_EMPTY(DragUI)

class DropBox : public engine::Component {
  public:
    // The active DragUI items below it when it was created, numbered 0 to n - 1.
    std::vector<engine::Ref<DragUI>> dragUIs;

    void OnCreate() override;
};
QV_DESCRIBE_EMPTY(DropBox)

}  // namespace QV::NR
