#pragma once
// Crash safety from a test: runs a program, kills it with SIGKILL at a seeded moment, checks what it left,
// starts it again, and so on; a last run goes to its end. The seed fixes every moment, so a failing run can
// be replayed with the same seed.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/testsupport/ToolRun.h"

namespace testsupport {

struct KillPlan {
    std::string program;
    std::vector<std::string> args;
    // The moments are counted from the first time the program prints this text (empty: from its start), so
    // its own start-up does not eat them.
    std::string marker;
    uint32_t seed = 1;
    int kills = 20;
    // Each moment is drawn evenly from [0, maxDelay] after the marker.
    std::chrono::microseconds maxDelay{20000};
    // Bound on waiting for the marker and on the last run; a correct run never comes near it.
    std::chrono::seconds bound{120};
};

struct KillRun {
    bool killed = false;  // false: the program had ended on its own before the moment came
    int status = -1;      // exit code, or 128 + signal
    std::string output;   // stdout and stderr together
};

// The plan's moments, in order.
inline std::vector<std::chrono::microseconds> KillMoments(const KillPlan& plan) {
    std::mt19937 random(plan.seed);
    std::uniform_int_distribution<int64_t> delay(0, plan.maxDelay.count());
    std::vector<std::chrono::microseconds> moments;
    for (int i = 0; i < plan.kills; ++i) moments.emplace_back(delay(random));
    return moments;
}

// Reads the child's output until it closes (the program ended); false when the bound ran out first.
inline bool ReadToEnd(Child& child, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{child.out, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(child.out, buf, sizeof buf);
        if (n <= 0) return true;
        child.text.append(buf, static_cast<size_t>(n));
    }
}

// One run of the plan's program, killed `delay` after its marker.
inline KillRun RunUntilKilled(const KillPlan& plan, std::chrono::microseconds delay) {
    Child child = StartChild(plan.program, plan.args);
    KillRun run;
    if (!plan.marker.empty() && !child.ReadUntil(plan.marker, plan.bound)) {
        ADD_FAILURE() << "the program never printed \"" << plan.marker << "\"";
        kill(child.pid, SIGKILL);
        run.status = child.Wait();
        run.output = child.text;
        return run;
    }
    std::this_thread::sleep_for(delay);  // the moment itself; no outcome depends on the program's speed
    run.killed = kill(child.pid, SIGKILL) == 0;
    run.status = child.Wait();
    // A program that ended just before the signal was already reaped as a zombie: its status tells.
    if (run.status != 128 + SIGKILL) run.killed = false;
    run.output = child.text;
    return run;
}

// Every moment of the plan in turn: a run killed then, followed by afterKill(index, run), which checks what
// the run left behind. Then one run to its end, which it gives back.
inline KillRun KillAndRestart(const KillPlan& plan,
                              const std::function<void(int index, const KillRun& run)>& afterKill) {
    const std::vector<std::chrono::microseconds> moments = KillMoments(plan);
    for (int i = 0; i < static_cast<int>(moments.size()); ++i) {
        const KillRun run = RunUntilKilled(plan, moments[i]);
        SCOPED_TRACE(testing::Message()
                     << "seed " << plan.seed << ", kill " << i << " at " << moments[i].count() << " us");
        if (afterKill) afterKill(i, run);
    }
    Child child = StartChild(plan.program, plan.args);
    KillRun last;
    if (!ReadToEnd(child, plan.bound)) {
        ADD_FAILURE() << "the last run did not end within the bound";
        kill(child.pid, SIGKILL);
    }
    last.status = child.Wait();
    last.output = child.text;
    return last;
}

}  // namespace testsupport
