// Crash-safe writes through a temporary file that the caller names, as file formats with their own
// "<name>.tmp" need: the new content lands, the temporary file goes, a failure keeps the old content.

#include "engine/content/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(AtomicFileTest, ANamedTemporaryFileCarriesTheWriteAndGoes) {
    testsupport::TempFolder folder;
    const fs::path target = folder.Path() / "AssetBundle.json";
    const fs::path temp = folder.Path() / "AssetBundle.json.tmp";
    struct Case {
        const char* name;
        const char* leftover;  // a crashed write's temporary file; null: none
    };
    for (const Case& c :
         {Case{"fresh", nullptr}, Case{"over a crashed write's leftover", "torn and longer"}}) {
        SCOPED_TRACE(c.name);
        std::ofstream(target, std::ios::binary) << "old";
        if (c.leftover != nullptr) std::ofstream(temp, std::ios::binary) << c.leftover;
        ASSERT_TRUE(WriteFileAtomic(target, "new", nullptr, temp));
        EXPECT_EQ("new", ReadFile(target).value_or("<missing>"));
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_EQ(1, std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()))
            << "no other temporary file";
    }
}

TEST(AtomicFileTest, AFailedWriteThroughANamedTemporaryFileKeepsTheOldContent) {
    testsupport::TempFolder folder;
    const fs::path target = folder.Path() / "RecordInfo.dat";
    fs::create_directories(target / "in the way");  // the rename over a folder fails
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(target, "new", &error, folder.Path() / "RecordInfo.dat.tmp"));
    EXPECT_NE(std::string::npos, error.find("renaming")) << error;
    EXPECT_FALSE(fs::exists(folder.Path() / "RecordInfo.dat.tmp"));
    EXPECT_TRUE(fs::is_directory(target / "in the way"));
}

}  // namespace
}  // namespace engine
