#pragma once
// The speed meter: bytes recorded in nodes of about one update interval each, kept for the record interval;
// every update interval the speed is the sum over the time accumulated (at most the record interval).
// Not locked: the download manager calls it under its own lock.

#include <cstdint>

#include "frame/foundation/IReference.h"
#include "frame/foundation/StageworkLinkedList.h"

namespace QVFramework::Download {

class DownloadCounterNode final : public IReference {
  public:
    int64_t DeltaLength() const { return deltaLength_; }
    float ElapseSeconds() const { return elapseSeconds_; }
    void AddDeltaLength(int64_t delta) { deltaLength_ += delta; }
    void Update(float realElapseSeconds) { elapseSeconds_ += realElapseSeconds; }
    void Clear() override {
        deltaLength_ = 0;
        elapseSeconds_ = 0;
    }

  private:
    int64_t deltaLength_ = 0;
    float elapseSeconds_ = 0;
};

class DownloadCounter {
  public:
    // Throws StageworkException "Update interval is invalid." or "Record interval is invalid." for an
    // interval not above 0.
    DownloadCounter(float updateInterval, float recordInterval);
    ~DownloadCounter();
    DownloadCounter(const DownloadCounter&) = delete;
    DownloadCounter& operator=(const DownloadCounter&) = delete;

    float UpdateInterval() const { return updateInterval_; }
    float RecordInterval() const { return recordInterval_; }
    // Bytes per second.
    float CurrentSpeed() const { return currentSpeed_; }

    void Shutdown() { Reset(); }
    void Update(float elapseSeconds, float realElapseSeconds);
    // Deltas of 0 or less are ignored.
    void RecordDeltaLength(int64_t deltaLength);

  private:
    void Reset();

    StageworkLinkedList<DownloadCounterNode*> nodes_;  // oldest first; pooled through ReferencePool
    float updateInterval_;
    float recordInterval_;
    float currentSpeed_ = 0;
    float accumulator_ = 0;
    float timeLeft_ = 0;
};

}  // namespace QVFramework::Download
