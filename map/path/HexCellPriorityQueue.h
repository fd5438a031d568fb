#pragma once
// Bucket queue of search nodes keyed by SearchPriority (0 or more); the last node put in a bucket leaves
// first.

#include <climits>
#include <vector>

namespace QV::TMapEdit {

class HexCell;

class HexCellPriorityQueue {
  public:
    int Count() const { return count_; }
    void Enqueue(HexCell* cell);
    HexCell* Dequeue();
    void Change(HexCell* cell, int oldPriority);
    // Keeps the bucket list's capacity for the next search.
    void Clear();

  private:
    std::vector<HexCell*> list_;
    int count_ = 0;
    int minimum_ = INT_MAX;
};

}  // namespace QV::TMapEdit
