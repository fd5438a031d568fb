#pragma once
// The rule a catalog's dependencies are held to, by the JSON and the binary catalog readers alike: no
// location depends on itself, directly or through others, and no chain is longer than kMaxDepth locations.
// The walk is depth first with a stack of its own, so a long chain in a downloaded catalog cannot exhaust
// the call stack, and it reaches every location after those it depends on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class DependencyOrder {
  public:
    // Locations per dependency chain (a bundle asset and its bundle: 2).
    static constexpr int kMaxDepth = 64;

    enum class Fault {
        None,
        SelfDependency,  // a location among its own dependencies
        Cycle,           // a location that depends on itself through others
        TooDeep,         // a chain longer than kMaxDepth
        Refused,         // forEachDependency said stop
    };

    // Locations are numbered 0 .. count - 1.
    explicit DependencyOrder(size_t count) : depth_(count, 0) {}

    // Walks from root through everything it depends on that no walk has reached yet.
    // forEachDependency(i, visit) calls visit(d) for each location d that i depends on, in order, and
    // returns false to stop the walk (Refused); it may be called more than once for a location. made(i) is
    // called once per location, after made was called for every location i depends on. On a fault, at is
    // the location where it was found (for Refused, the one forEachDependency refused).
    template <typename ForEachDependency, typename Made>
    Fault Walk(size_t root, ForEachDependency&& forEachDependency, Made&& made, size_t& at);

    bool IsMade(size_t index) const { return depth_[index] > 0; }

  private:
    static constexpr int8_t kMaking = -1;  // reached and waiting for its dependencies: on the walk's path

    std::vector<int8_t> depth_;  // 0: not reached; kMaking; else its longest chain, itself included
    std::vector<size_t> stack_;
};

template <typename ForEachDependency, typename Made>
DependencyOrder::Fault DependencyOrder::Walk(size_t root, ForEachDependency&& forEachDependency, Made&& made,
                                             size_t& at) {
    stack_.assign(1, root);
    while (!stack_.empty()) {
        const size_t index = stack_.back();
        if (depth_[index] > 0) {
            stack_.pop_back();
            continue;
        }
        // The first time its dependencies are pushed; when it comes back to the top they are all made.
        const bool first = depth_[index] == 0;
        depth_[index] = kMaking;
        bool ready = true;
        int depth = 1;
        Fault fault = Fault::None;
        at = index;
        const bool listed = forEachDependency(index, [&](size_t dependency) {
            if (fault != Fault::None) return;
            const int8_t reached = depth_[dependency];
            if (reached > 0) {
                depth = std::max(depth, reached + 1);
            } else if (dependency == index) {
                fault = Fault::SelfDependency;
            } else if (reached == kMaking || !first) {
                fault = Fault::Cycle;
            } else {
                stack_.push_back(dependency);
                ready = false;
            }
        });
        if (!listed) return Fault::Refused;
        if (fault != Fault::None) return fault;
        if (!ready) continue;
        if (depth > kMaxDepth) return Fault::TooDeep;
        made(index);
        depth_[index] = static_cast<int8_t>(depth);
        stack_.pop_back();
    }
    return Fault::None;
}

}  // namespace engine
