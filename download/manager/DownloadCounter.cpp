/*
 * Measures download speed over a sliding window. RecordDeltaLength puts byte counts into the
 * newest node; Update ages the nodes, drops those that have left the window and works out a new
 * speed; Reset hands the nodes back to the pool. Without nodes Update does nothing, so the meter
 * stands still until bytes are recorded.
 */
#include "download/manager/DownloadCounter.h"

#include <algorithm>

#include "frame/foundation/ReferencePool.h"
#include "frame/foundation/StageworkException.h"

namespace QVFramework::Download {

DownloadCounter::DownloadCounter(float updateInterval, float recordInterval)
    : updateInterval_(updateInterval), recordInterval_(recordInterval) {
    if (updateInterval <= 0) throw StageworkException("Update interval is invalid.");
    if (recordInterval <= 0) throw StageworkException("Record interval is invalid.");
    Reset();
}

DownloadCounter::~DownloadCounter() {
    Reset();
}

void DownloadCounter::Reset() {
    for (DownloadCounterNode* node : nodes_) ReferencePool::Release(node);
    nodes_.Clear();
    currentSpeed_ = 0;
    accumulator_ = 0;
    timeLeft_ = 0;
}

void DownloadCounter::Update(float elapseSeconds, float realElapseSeconds) {
    (void)elapseSeconds;
    if (nodes_.Count() == 0) return;
    // Capped at the window: with a record interval of 10, two seconds after the first bytes the
    // divisor is 2, not 10.
    accumulator_ = std::min(accumulator_ + realElapseSeconds, recordInterval_);
    timeLeft_ -= realElapseSeconds;
    for (DownloadCounterNode* node : nodes_) node->Update(realElapseSeconds);
    while (nodes_.Count() > 0 && nodes_.First()->Value()->ElapseSeconds() >= recordInterval_) {
        ReferencePool::Release(nodes_.First()->Value());
        nodes_.RemoveFirst();
    }
    if (nodes_.Count() == 0) {
        Reset();
        return;
    }
    if (timeLeft_ <= 0) {
        int64_t total = 0;
        for (const DownloadCounterNode* node : nodes_) total += node->DeltaLength();
        currentSpeed_ = accumulator_ > 0 ? static_cast<float>(total) / accumulator_ : 0;
        // Added rather than assigned, so an overshoot carries over: with an interval of 1, -0.25
        // becomes 0.75.
        timeLeft_ += updateInterval_;
    }
}

void DownloadCounter::RecordDeltaLength(int64_t deltaLength) {
    if (deltaLength <= 0) return;
    // With an interval of 1, bytes arriving when the newest node is 0.4 old join it; at 1.1 they
    // open a new one.
    if (nodes_.Count() > 0 && nodes_.Last()->Value()->ElapseSeconds() < updateInterval_) {
        nodes_.Last()->Value()->AddDeltaLength(deltaLength);
        return;
    }
    auto* node = ReferencePool::Acquire<DownloadCounterNode>();
    node->AddDeltaLength(deltaLength);
    nodes_.AddLast(node);
}

}  // namespace QVFramework::Download
