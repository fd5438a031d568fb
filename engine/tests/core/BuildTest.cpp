/*
 * Checks that the developer flag starts at the build's configured value and follows SetDeveloper,
 * ending on that value for later tests.
 */
#include "engine/core/Build.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(BuildTest, FollowsTheCMakeOptionAndTestsCanFlipIt) {
    const bool configured = QV_EXPECT_DEVELOPER_BUILD != 0;
    EXPECT_EQ(configured, Build::IsDeveloper());
    Build::SetDeveloper(!configured);
    EXPECT_EQ(!configured, Build::IsDeveloper());
    Build::SetDeveloper(configured);
    EXPECT_EQ(configured, Build::IsDeveloper());
}

}  // namespace
}  // namespace engine
