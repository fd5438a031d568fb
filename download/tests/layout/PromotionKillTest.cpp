// A promotion killed again and again at start-up loses nothing and finishes: each destination holds its old
// bytes or the new ones at every kill, and a staged file leaves the staging folder only by becoming its
// destination.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/AtomicFile.h"
#include "engine/content/Prefs.h"
#include "tools/testsupport/KillHarness.h"
#include "tools/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr int kFolders = 100;

struct StagedFile {
    std::string relative;
    std::string oldBytes;  // empty: no file there before
    std::string newBytes;
};

class PromotionKillTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(package / "streaming" / "assetbundles");
        for (int i = 0; i < kFiles; ++i) {
            StagedFile file;
            file.relative = "f" + std::to_string(i % kFolders) + "/file" + std::to_string(i) + ".bundle";
            file.newBytes = "new " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'n');
            if (i % 2 == 0)
                file.oldBytes = "old " + std::to_string(i) + std::string(static_cast<size_t>(i % 89), 'o');
            if (!file.oldBytes.empty()) Write(ReadWrite() / file.relative, file.oldBytes);
            Write(Staging() / file.relative, file.newBytes);
            files.push_back(std::move(file));
        }
        // A promotion was under way when the last run ended.
        engine::Prefs::Open(data / "prefs.json");
        engine::Prefs::SetInt("WDownloadCopyTempFiles", 1);
        ASSERT_TRUE(engine::Prefs::Save());
    }

    static void Write(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    fs::path ReadWrite() const { return data / "assetbundles"; }
    fs::path Staging() const { return ReadWrite() / "DownloadCache"; }

    // Every file at its destination with old or new bytes, or still staged with its new ones. Returns how
    // many are in place.
    int CheckNothingLost() const {
        int inPlace = 0;
        for (const StagedFile& file : files) {
            const std::optional<std::string> at = engine::ReadFile(ReadWrite() / file.relative);
            if (at == file.newBytes) {
                ++inPlace;
                continue;
            }
            if (at) {
                EXPECT_EQ(file.oldBytes, *at) << file.relative << " is torn";
            } else {
                EXPECT_TRUE(file.oldBytes.empty()) << file.relative << " lost its old bytes";
            }
            EXPECT_EQ(file.newBytes, engine::ReadFile(Staging() / file.relative).value_or("<missing>"))
                << file.relative << " is neither in place nor staged";
        }
        return inPlace;
    }

    testsupport::TempFolder folder;
    const fs::path package = folder.Path() / "package";
    const fs::path data = folder.Path() / "data";
    std::vector<StagedFile> files;
};

TEST_F(PromotionKillTest, KilledAtTwentyMomentsItEndsWithEveryFileInPlace) {
    testsupport::KillPlan plan;
    plan.program = PROMOTE_CHILD_PATH;
    plan.args = {package.string(), data.string()};
    plan.marker = "[promote] start";
    plan.seed = 20240607;
    plan.kills = 20;
    // Long enough to reach into the moves on a loaded machine; a kill after the end only checks the end.
    plan.maxDelay = std::chrono::microseconds(100000);
    int midway = 0;
    const testsupport::KillRun last =
        testsupport::KillAndRestart(plan, [&](int, const testsupport::KillRun&) {
            const int inPlace = CheckNothingLost();
            if (inPlace > 0 && inPlace < kFiles) ++midway;
            EXPECT_TRUE(engine::Prefs::Open(data / "prefs.json")) << "the preferences are whole";
        });
    RecordProperty("killsMidway", midway);
    std::printf("kills that left the promotion part done: %d of %d\n", midway, plan.kills);
    EXPECT_EQ(0, last.status) << last.output;
    EXPECT_NE(std::string::npos, last.output.find("[promote] done 1")) << last.output;
    EXPECT_EQ(kFiles, CheckNothingLost());
    EXPECT_FALSE(fs::exists(Staging()));
    ASSERT_TRUE(engine::Prefs::Open(data / "prefs.json"));
    EXPECT_EQ(0, engine::Prefs::GetInt("WDownloadCopyTempFiles", -1));
}

}  // namespace
