// Crash-safe writes through a temporary file that the caller names, as file formats with their own
// "<name>.tmp" need: the new content lands, the temporary file goes, a failure keeps the old content; and
// several files written as one step.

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

// A list and its record written as one step: both land, or (a temporary file that cannot be made) neither
// is replaced; a rename that fails keeps that file and the ones after it old, never one renamed ahead of an
// earlier one; no temporary file stays in any case, a crashed write's leftovers included.
TEST(AtomicFileTest, FilesWrittenAsOneStepLandInOrderOrNotAtAll) {
    struct Case {
        const char* name;
        bool blockListTemp;  // a folder where the list's temporary file goes: it cannot be made
        bool blockRecord;    // a folder where the record goes: its rename fails
        bool leftovers;      // a crashed write's temporary files are there first
        bool flushFolders;
        const char* list;  // what each file holds afterwards
        const char* record;
        const char* step;  // in the error; null: success
    };
    for (const Case& c : {
             Case{"both land", false, false, false, true, "list 2", "record 2", nullptr},
             Case{"both land, renames not flushed", false, false, false, false, "list 2", "record 2",
                  nullptr},
             Case{"over a crashed write's leftovers", false, false, true, true, "list 2", "record 2",
                  nullptr},
             Case{"the first temporary file cannot be made", true, false, false, true, "list 1", "record 1",
                  "creating the temporary file"},
             Case{"the second rename fails", false, true, false, true, "list 2", "<folder>", "renaming"},
         }) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder folder;
        const fs::path list = folder.Path() / "AssetBundle.json";
        const fs::path record = folder.Path() / "RecordInfo.dat";
        const fs::path listTemp = folder.Path() / "AssetBundle.json.tmp";
        const fs::path recordTemp = folder.Path() / "RecordInfo.dat.tmp";
        std::ofstream(list, std::ios::binary) << "list 1";
        if (c.blockRecord)
            fs::create_directories(record / "in the way");
        else
            std::ofstream(record, std::ios::binary) << "record 1";
        if (c.blockListTemp) fs::create_directories(listTemp / "in the way");
        if (c.leftovers) {
            std::ofstream(listTemp, std::ios::binary) << "torn list, longer than the new one";
            std::ofstream(recordTemp, std::ios::binary) << "torn";
        }
        std::string error;
        const bool written = WriteFilesAtomic({{list, "list 2", listTemp}, {record, "record 2", recordTemp}},
                                              &error, c.flushFolders);
        EXPECT_EQ(c.step == nullptr, written) << error;
        if (c.step != nullptr) {
            EXPECT_NE(std::string::npos, error.find(c.step)) << error;
        }
        EXPECT_EQ(c.list, ReadFile(list).value_or("<folder>"));
        EXPECT_EQ(c.record, ReadFile(record).value_or("<folder>"));
        EXPECT_FALSE(fs::is_regular_file(listTemp));
        EXPECT_FALSE(fs::exists(recordTemp));
        const auto entries = std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator());
        EXPECT_EQ(c.blockListTemp ? 3 : 2, entries) << "no other temporary file";
    }
}

// Unnamed temporary files of several targets in several folders: each written, none left.
TEST(AtomicFileTest, FilesInSeveralFoldersWrittenAsOneStepLeaveNoTemporaryFile) {
    testsupport::TempFolder folder;
    fs::create_directories(folder.Path() / "a");
    fs::create_directories(folder.Path() / "b");
    ASSERT_TRUE(WriteFilesAtomic({{folder.Path() / "a" / "one", "1"},
                                  {folder.Path() / "b" / "two", "2", {}, kOwnerOnlyFileMode},
                                  {folder.Path() / "a" / "three", "3"}}));
    EXPECT_EQ("1", ReadFile(folder.Path() / "a" / "one").value_or(""));
    EXPECT_EQ("2", ReadFile(folder.Path() / "b" / "two").value_or(""));
    EXPECT_EQ("3", ReadFile(folder.Path() / "a" / "three").value_or(""));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(folder.Path() / "b" / "two").permissions());
    EXPECT_EQ(2, std::distance(fs::directory_iterator(folder.Path() / "a"), fs::directory_iterator()));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder.Path() / "b"), fs::directory_iterator()));
}

}  // namespace
}  // namespace engine
