/*
 * Lets an item follow the pointer and reports at the drop how far it is from each starting place.
 * DropBox numbers its items in OnCreate, and DragUI::OnStart copies their positions from that
 * list, so the list must be filled before the items start. The item itself changes no slot; it
 * returns to where the drag began.
 */
#include "widgets/input/DragUI.h"

#include <glm/geometric.hpp>

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Input.h"
#include "widgets/input/detail/ScreenRect.h"

namespace QV::NR {

DropBox* DragUI::GetDropBox() const {
    return static_cast<DropBox*>(dropBox_.Get());
}

void DragUI::OnStart() {
    oriSiblingIndex = GetTransform().SiblingIndex();
    oriPos = GetTransform().Position();
    engine::Node* parent = GetNode()->Parent();
    DropBox* box = parent != nullptr ? parent->GetComponent<DropBox>() : nullptr;
    // interactabel_ stays false on this path, so the drag handlers return at once until Open is
    // called.
    if (box == nullptr) return;
    dropBox_ = box;
    dragUIPoses.clear();
    for (const engine::Ref<DragUI>& item : box->dragUIs)
        if (DragUI* ui = item.Get()) dragUIPoses.push_back(ui->GetTransform().Position());
    interactabel_ = true;
}

void DragUI::Close() {
    interactabel_ = false;
    SetEnabled(false);
}

void DragUI::Open() {
    interactabel_ = true;
    SetEnabled(true);
}

void DragUI::ResetPos() {
    GetTransform().SetPosition(oriPos);
}

void DragUI::OnBeginDrag(engine::PointerEventData&) {
    if (!interactabel_) return;
    isOnDrag = true;
    // Taken anew at each drag, so the item returns to its latest resting place. The sibling index
    // is the one from the start.
    oriPos = GetTransform().Position();
    GetTransform().SetAsLastSibling();
}

void DragUI::OnDrag(engine::PointerEventData&) {
    if (!interactabel_) return;
    const engine::Camera* camera = detail::PageCamera();
    if (camera == nullptr) return;
    const glm::vec2 pointer = engine::Input::MousePosition();
    const glm::vec3 world = camera->ScreenToWorldPoint({pointer.x, pointer.y, 0.0f});
    glm::vec3 position = GetTransform().Position();
    // Just x and y follow the pointer; z keeps its value, so the item stays at its depth.
    position.x = world.x;
    position.y = world.y;
    GetTransform().SetPosition(position);
}

void DragUI::OnEndDrag(engine::PointerEventData&) {
    if (!interactabel_) return;
    isOnDrag = false;
    const glm::vec3 here = GetTransform().Position();
    std::vector<float> distances;
    distances.reserve(dragUIPoses.size());
    // For starting places (0, 0, 0) and (3, 4, 0), an item dropped on the first reports 0 and 5.
    for (const glm::vec3& p : dragUIPoses) distances.push_back(glm::distance(here, p));
    if (dragEndCallBack_) {
        const DragEndCallBack call = dragEndCallBack_;
        call(std::move(distances), index);
    }
    // Undoes the move to the last sibling. Both resets come after the callback, so a position the
    // callback gives this item is overwritten.
    GetTransform().SetSiblingIndex(oriSiblingIndex);
    GetTransform().SetPosition(oriPos);
}

void DropBox::OnCreate() {
    dragUIs.clear();
    int n = 0;
    for (DragUI* item : GetNode()->GetComponentsInChildren<DragUI>(false)) {
        // The number equals the item's place in dragUIs.
        item->index = n++;
        dragUIs.emplace_back(item);
    }
}

}  // namespace QV::NR
