/*
 * Checks that the kill moments follow from the seed and stay within their range, and that a
 * program killed several times is reported after each kill and then ends by itself. A shell script
 * stands in for the program, and a file in a temporary folder tells it when it may finish.
 */
#include "tools/testsupport/KillHarness.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "tools/testsupport/TempFolder.h"

namespace testsupport {
namespace {

TEST(KillHarnessTest, TheSeedFixesTheMomentsWithinTheirRange) {
    KillPlan plan;
    plan.seed = 7;
    plan.kills = 50;
    plan.maxDelay = std::chrono::microseconds(300);
    const auto moments = KillMoments(plan);
    ASSERT_EQ(50u, moments.size());
    EXPECT_EQ(moments, KillMoments(plan));
    for (const auto moment : moments) {
        // Both bounds are inclusive: a delay of 0 or of exactly 300 microseconds passes.
        EXPECT_LE(0, moment.count());
        EXPECT_GE(300, moment.count());
    }
    plan.seed = 8;
    EXPECT_NE(moments, KillMoments(plan));
}

// A program that waits to be killed until a file says it may end; each killed run is seen before the next.
TEST(KillHarnessTest, KillsEachRunAfterItsMarkerThenLetsTheLastOneEnd) {
    TempFolder folder;
    const std::string done = (folder.Path() / "done").string();
    KillPlan plan;
    plan.program = "/bin/sh";
    // exec replaces the shell with sleep under the same process id, so killing that process leaves
    // no orphaned sleep behind.
    plan.args = {"-c", "echo ready; [ -e '" + done + "' ] && { echo finished; exit 0; }; exec sleep 60"};
    plan.marker = "ready";
    plan.kills = 3;
    plan.maxDelay = std::chrono::microseconds(2000);
    int seen = 0;
    const KillRun last = KillAndRestart(plan, [&](int index, const KillRun& run) {
        EXPECT_EQ(seen, index);
        ++seen;
        EXPECT_TRUE(run.killed);
        // The shell's convention for death by a signal: 128 + 9 = 137 for SIGKILL.
        EXPECT_EQ(128 + SIGKILL, run.status);
        EXPECT_NE(std::string::npos, run.output.find("ready"));
        // Index 2 is the last of the 3 kills. Creating the file sooner would let a run that should
        // be killed end by itself.
        if (index == plan.kills - 1) folder.Write("done", "");
    });
    EXPECT_EQ(3, seen);
    EXPECT_EQ(0, last.status);
    EXPECT_NE(std::string::npos, last.output.find("finished")) << last.output;
}

}  // namespace
}  // namespace testsupport
