/*
 * Keeps an event's membership in the facade's update list in step with its slots: adding a
 * listener joins, and an update that leaves no slot departs.
 */
#include "frame/facade/QVEvent.h"

#include "frame/facade/QVFacade.h"
#include "frame/facade/QVUpdate.h"
#include "frame/log/QVLog.h"

namespace QV {

QVEventBase::~QVEventBase() {
    if (!joined_) return;
    // The list is null once the facade is torn down, and then there is nothing to leave.
    if (QVUpdate* list = QVFacade::Updates()) list->Remove(this);
}

void QVEventBase::Clear() {
    if (EmptyEverySlot()) removed_ = true;
}

void QVEventBase::Update() {
    // removed_ stays set, so the first update after the Invoke compacts.
    if (invoking_ > 0) return;
    if (removed_) {
        removed_ = false;
        DropEmptySlots();
    }
    if (SlotCount() == 0 && joined_) {
        // The list drops the emptied slot at its next pass.
        if (QVUpdate* list = QVFacade::Updates()) list->Remove(this);
        joined_ = false;
    }
}

void QVEventBase::JoinUpdateList() {
    if (joined_) return;
    QVUpdate* list = QVFacade::Updates();
    if (list == nullptr) {
        QVLog::Error(
            "[QVEvent] AddListener before QVFacade.Init: no update list to join, the listener is kept");
        return;
    }
    list->AddUpdate(this);
    joined_ = true;
}

}  // namespace QV
