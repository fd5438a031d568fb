#pragma once
// Runs a test scenario in a fresh process, for what can happen only once per process (a component
// singleton is made once and never again after its destruction). gtest starts the test again in a child
// that runs the scenario; the child's failures are printed to stderr, which the parent shows, and decide its
// exit code.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "engine/core/Log.h"

namespace QV::test {

[[noreturn]] inline void ExitWithResult() {
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
        const testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                         part.message());
    }
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

inline void InFreshProcess(const std::function<void()>& scenario) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            engine::Log::SetConsoleEnabled(false);
            scenario();
            ExitWithResult();
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace QV::test
