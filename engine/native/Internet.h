#pragma once
// How the device reaches the internet, as the platform reports it. The app and tests set it; any thread reads
// it.

#include <atomic>

namespace engine {

enum class InternetReachability : int { NotReachable = 0, CarrierData = 1, LocalAreaNetwork = 2 };

class Internet {
  public:
    // LocalAreaNetwork until set: the headless player runs on a wired host.
    static InternetReachability Reachability() { return reachability_.load(std::memory_order_relaxed); }
    static void SetReachability(InternetReachability reachability) {
        reachability_.store(reachability, std::memory_order_relaxed);
    }

  private:
    static inline std::atomic<InternetReachability> reachability_{InternetReachability::LocalAreaNetwork};
};

}  // namespace engine
