/*
 * Keeps one linked list per priority, threaded through the nodes themselves, so a node can wait in
 * one queue only. minimum_ is a lower bound on the filled buckets: Enqueue lowers it and Dequeue
 * scans upwards from it.
 */
#include "map/path/HexCellPriorityQueue.h"

#include "map/path/HexCell.h"

namespace QV::TMapEdit {

void HexCellPriorityQueue::Enqueue(HexCell* cell) {
    ++count_;
    const int p = cell->SearchPriority();
    if (p < minimum_) minimum_ = p;
    if (static_cast<int>(list_.size()) <= p) list_.resize(static_cast<size_t>(p) + 1, nullptr);
    cell->SetNextWithSamePriority(list_[static_cast<size_t>(p)]);
    list_[static_cast<size_t>(p)] = cell;
}

HexCell* HexCellPriorityQueue::Dequeue() {
    // Call only while Count() is above 0; the count drops before the scan.
    --count_;
    for (; minimum_ < static_cast<int>(list_.size()); ++minimum_) {
        HexCell* cell = list_[static_cast<size_t>(minimum_)];
        if (cell != nullptr) {
            list_[static_cast<size_t>(minimum_)] = cell->NextWithSamePriority();
            return cell;
        }
    }
    return nullptr;
}

// The node must already carry its new distance, while oldPriority names the bucket it still sits
// in.
void HexCellPriorityQueue::Change(HexCell* cell, int oldPriority) {
    HexCell*& head = list_[static_cast<size_t>(oldPriority)];
    if (head == cell) {
        head = cell->NextWithSamePriority();
    } else {
        HexCell* prev = head;
        while (prev != nullptr && prev->NextWithSamePriority() != cell) prev = prev->NextWithSamePriority();
        if (prev != nullptr) prev->SetNextWithSamePriority(cell->NextWithSamePriority());
    }
    Enqueue(cell);
    --count_;
}

void HexCellPriorityQueue::Clear() {
    list_.clear();
    count_ = 0;
    minimum_ = INT_MAX;
}

}  // namespace QV::TMapEdit
