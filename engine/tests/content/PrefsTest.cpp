#include "engine/content/Prefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/AtomicFile.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

class PrefsTest : public testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        file = folder.Path() / "prefs.json";
        ASSERT_TRUE(Prefs::Open(file));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    testsupport::TempFolder folder;
    std::filesystem::path file;
};

TEST_F(PrefsTest, ValuesSurviveARestart) {
    Prefs::SetString("ClientSessionID", std::string("a\0b\"\xe4", 5));
    Prefs::SetInt("serverid", -2147483647 - 1);
    Prefs::SetFloat("volume", 0.1f);
    Prefs::SetString("gone", "x");
    Prefs::DeleteKey("gone");
    ASSERT_TRUE(Prefs::Save());

    Prefs::DeleteAll();  // the running process forgets; the file keeps them
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ(std::string("a\0b\"\xe4", 5), Prefs::GetString("ClientSessionID"));
    EXPECT_EQ(-2147483647 - 1, Prefs::GetInt("serverid"));
    EXPECT_EQ(0.1f, Prefs::GetFloat("volume"));
    EXPECT_FALSE(Prefs::HasKey("gone"));
}

TEST_F(PrefsTest, AbsentKeysAndOtherTypesGiveTheDefault) {
    Prefs::SetInt("serverid", 6);
    EXPECT_EQ(0, Prefs::GetInt("missing"));
    EXPECT_EQ(7, Prefs::GetInt("missing", 7));
    EXPECT_EQ("", Prefs::GetString("missing"));
    EXPECT_EQ("dflt", Prefs::GetString("serverid", "dflt"));  // an int is no string
    EXPECT_EQ(1.5f, Prefs::GetFloat("serverid", 1.5f));
    EXPECT_TRUE(Prefs::HasKey("serverid"));

    Prefs::SetString("serverid", "six");  // a key holds one value: the new type replaces the old
    EXPECT_EQ(0, Prefs::GetInt("serverid"));
    EXPECT_EQ("six", Prefs::GetString("serverid"));
}

TEST_F(PrefsTest, SaveInterruptedBeforeRenameLeavesThePreviousFile) {
    Prefs::SetString("hotupdate_version", "1.0.3");
    ASSERT_TRUE(Prefs::Save());
    const auto saved = ReadFile(file);
    ASSERT_TRUE(saved);
    // A crash between writing the temporary file and renaming it leaves a torn temporary file beside it.
    folder.Write("prefs.json.tmp.999.0", saved->substr(0, saved->size() / 2));

    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ("1.0.3", Prefs::GetString("hotupdate_version"));
    Prefs::SetString("hotupdate_version", "1.0.4");
    ASSERT_TRUE(Prefs::Save());  // a stale temporary file does not stand in the way
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ("1.0.4", Prefs::GetString("hotupdate_version"));
}

TEST_F(PrefsTest, CorruptFileIsLoggedAndKeptUntilTheNextSave) {
    folder.Write("prefs.json", "{\"strings\": {\"a\": ");
    LogCapture log;
    EXPECT_FALSE(Prefs::Open(file));
    EXPECT_TRUE(log.Contains(LogType::Error, "is corrupt"));
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_EQ("{\"strings\": {\"a\": ", *ReadFile(file));

    Prefs::SetInt("serverid", 1);
    ASSERT_TRUE(Prefs::Save());
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ(1, Prefs::GetInt("serverid"));
}

TEST_F(PrefsTest, FailedSaveIsReportedAndLeavesNoTemporaryFile) {
    // A folder where the file should be: the rename over it fails after the temporary file was written.
    const auto target = folder.Path() / "blocked";
    folder.Write("blocked/keep", "x");
    EXPECT_FALSE(Prefs::Open(target));  // not a readable file, yet the save target
    Prefs::SetInt("serverid", 2);
    LogCapture log;
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(log.Contains(LogType::Error, "renaming failed"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"blocked"}, names);
}

}  // namespace
}  // namespace engine
