#include "engine/core/DelayedCall.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {

namespace {

struct PendingCall {
    std::string name;
    RoutineHandle routine;
};

// Keyed by host address. Entries of a destroyed host are done (the scheduler stops its routines), so an
// address reused by a new component only ever finds done entries, which are pruned.
std::unordered_map<const Component*, std::vector<PendingCall>>& Pending() {
    static std::unordered_map<const Component*, std::vector<PendingCall>> pending;
    return pending;
}

void Prune() {
    auto& pending = Pending();
    for (auto it = pending.begin(); it != pending.end();) {
        std::erase_if(it->second, [](const PendingCall& c) { return c.routine.IsDone(); });
        it = it->second.empty() ? pending.erase(it) : std::next(it);
    }
}

Routine CallAfter(double delaySeconds, bool scaled, std::function<void()> call) {
    if (scaled)
        co_await WaitSeconds{delaySeconds};
    else
        co_await WaitRealSeconds{delaySeconds};
    // Moved out first: the call may cancel its own name, which stops this routine while it runs.
    std::function<void()> run = std::move(call);
    if (run) run();
}

void Start(Component& host, std::string name, double delaySeconds, bool scaled, std::function<void()> call) {
    Prune();
    RoutineHandle routine = host.StartRoutine(CallAfter(delaySeconds, scaled, std::move(call)));
    if (!routine.IsDone()) Pending()[&host].push_back({std::move(name), std::move(routine)});
}

}  // namespace

void Invoke(Component& host, std::string name, double delaySeconds, std::function<void()> call) {
    Start(host, std::move(name), delaySeconds, false, std::move(call));
}

void InvokeScaled(Component& host, std::string name, double delaySeconds, std::function<void()> call) {
    Start(host, std::move(name), delaySeconds, true, std::move(call));
}

void CancelInvoke(Component& host, std::string_view name) {
    auto it = Pending().find(&host);
    if (it == Pending().end()) return;
    for (PendingCall& c : it->second)
        if (c.name == name) host.StopRoutine(c.routine);
    Prune();
}

bool IsInvoking(const Component& host, std::string_view name) {
    auto it = Pending().find(&host);
    if (it == Pending().end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const PendingCall& c) { return c.name == name && !c.routine.IsDone(); });
}

}  // namespace engine
