/*
 * Tests path text conversion and the pruning of empty folders. The first needs no disk; the folder
 * tests each build a small tree inside a TempFolder and check both the returned flag and what is
 * left. RemoveEmptyDirectory works from the inside out, so a folder holding only empty folders
 * counts as empty too.
 */
#include "frame/util/QVUtilityPath.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/foundation/StageworkException.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework {
namespace {

namespace fs = std::filesystem;
using Path = QVUtility::Path;

TEST(PathTest, RegularAndRemotePaths) {
    EXPECT_EQ("a/b/c", Path::GetRegularPath("a\\b/c"));
    EXPECT_EQ("", Path::GetRegularPath(""));

    struct RemoteCase {
        const char* path;
        const char* expected;
    };
    const RemoteCase cases[] = {
        {"/srv/a", "file:///srv/a"},
        {"/data/x", "file:///data/x"},
        {"D:\\pkg\\a", "file:///D:/pkg/a"},
        {"C:\\x", "file:///C:/x"},
        {"rel/y", "file:///rel/y"},
        {"http://cdn/a\\b", "http://cdn/a/b"},
        {"jar:file:///base.apk!/assets", "jar:file:///base.apk!/assets"},
        {"", "file:///"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, Path::GetRemotePath(c.path));
    }
}

TEST(PathTest, RemoveEmptyDirectoryRemovesOnlyEmptyBranches) {
    testsupport::TempFolder temp;
    const fs::path empty = temp.Path() / "empty";
    fs::create_directories(empty / "a" / "b");
    fs::create_directories(empty / "c");
    EXPECT_TRUE(Path::RemoveEmptyDirectory(empty.string()));
    EXPECT_FALSE(fs::exists(empty));

    const fs::path mixed = temp.Path() / "mixed";
    fs::create_directories(mixed / "gone" / "deeper");
    temp.Write("mixed/kept/inner/file.txt", "x");
    fs::create_directories(mixed / "kept" / "emptyToo");
    // One file keeps its whole chain of parents and makes the result false, yet the empty branches
    // beside it are still removed.
    EXPECT_FALSE(Path::RemoveEmptyDirectory(mixed.string()));
    EXPECT_TRUE(fs::exists(mixed / "kept" / "inner" / "file.txt"));
    EXPECT_FALSE(fs::exists(mixed / "gone"));
    EXPECT_FALSE(fs::exists(mixed / "kept" / "emptyToo"));

    // A missing folder is reported as false and does not throw.
    EXPECT_FALSE(Path::RemoveEmptyDirectory((temp.Path() / "missing").string()));
}

TEST(PathTest, RemoveEmptyDirectoryNeverFollowsALinkedFolder) {
    testsupport::TempFolder temp;
    const fs::path outside = temp.Path() / "outside";
    fs::create_directories(outside / "emptyChild");
    const fs::path tree = temp.Path() / "tree";
    fs::create_directories(tree);
    // The link is the only entry in the tree. Walking through it would delete emptyChild outside
    // the tree, so it has to count as content that keeps the tree in place.
    fs::create_directory_symlink(outside, tree / "link");

    EXPECT_FALSE(Path::RemoveEmptyDirectory(tree.string()));
    EXPECT_TRUE(fs::exists(outside / "emptyChild"));
    EXPECT_TRUE(fs::is_symlink(tree / "link"));
}

TEST(PathTest, RemoveEmptyDirectoryRefusesAnEmptyName) {
    // Caught by hand because the message is checked as well as the type.
    try {
        Path::RemoveEmptyDirectory("");
        ADD_FAILURE() << "an empty name must throw";
    } catch (const StageworkException& e) {
        EXPECT_STREQ("Directory name is invalid.", e.what());
    }
}

}  // namespace
}  // namespace QVFramework
