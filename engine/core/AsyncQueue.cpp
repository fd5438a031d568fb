/*
 * Keeps posted steps in one process-wide list that RunFrame drains round by round through
 * RunRound, until a round finds nothing or the limit is reached.
 */
#include "engine/core/AsyncQueue.h"

#include <exception>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

namespace {

std::vector<std::function<void()>>& Pending() {
    // Allocated and not freed, so the list outlasts static destruction and a late Post still finds
    // it.
    static auto* pending = new std::vector<std::function<void()>>();
    return *pending;
}

}  // namespace

void AsyncQueue::Post(std::function<void()> step) {
    Pending().push_back(std::move(step));
}

void AsyncQueue::RunFrame() {
    for (int round = 0; round < kMaxRoundsPerFrame; ++round)
        if (!RunRound()) return;
}

bool AsyncQueue::RunRound() {
    std::vector<std::function<void()>> steps;
    // Swapped out first, because a step that posts would otherwise grow the vector being iterated.
    steps.swap(Pending());
    if (steps.empty()) return false;
    for (auto& step : steps) {
        try {
            step();
        } catch (const std::exception& e) {
            Log::Exception(std::string("AsyncQueue: a step threw: ") + e.what());
        } catch (...) {
            Log::Exception("AsyncQueue: a step threw an unknown exception");
        }
    }
    return true;
}

size_t AsyncQueue::PendingCount() {
    return Pending().size();
}

void AsyncQueue::Clear() {
    Pending().clear();
}

}  // namespace engine
