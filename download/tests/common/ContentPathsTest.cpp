// The one rule for names from server data and lists that are joined to a root.

#include "download/common/ContentPaths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace QVFramework::Download {
namespace {

TEST(ContentPathsTest, ANameStaysInsideItsRootOnlyAsPlainSteps) {
    struct Case {
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        {"a.bundle", true},
        {"a/b/c.bundle", true},
        {"a..b/c", true},                 // dots inside a step are a name
        {"cc:x", true},                   // no drive letter: a colon further in
        {"", false},                      // empty
        {"/tmp/x", false},                // absolute
        {"../x", false},                  // up
        {"a/../../x", false},             // up through a step
        {"a/./b", false},                 // a "." step
        {"a//b", false},                  // an empty step
        {"a/", false},                    // an empty last step
        {"a\\b", false},                  // a backslash
        {"c:x", false},                   // a drive letter
        {"C:/x", false},                  // a drive letter
        {std::string("a\0b", 3), false},  // NUL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(c.safe, StaysInsideRoot(c.name));
        const std::optional<std::string> joined = PathInsideRoot("/data/rw", c.name);
        EXPECT_EQ(c.safe, joined.has_value());
        if (joined) {
            EXPECT_EQ("/data/rw/" + c.name, *joined);
        }
    }
    EXPECT_FALSE(PathInsideRoot("", "a.bundle")) << "no root, no path";
    EXPECT_EQ("/data/rw//a", PathInsideRoot("/data/rw/", "a").value_or("")) << "a root's trailing slash";
}

}  // namespace
}  // namespace QVFramework::Download
