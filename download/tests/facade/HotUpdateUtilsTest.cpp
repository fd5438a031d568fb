/*
 * Checks which copy of a script bundle GetHotUpdateLoadPath chooses: the packaged one or the one
 * downloaded under the read-write root. The downloaded path is given only when a first-pack
 * version is set, the installed list names the file, and its size and hash match that entry;
 * otherwise the answer is the packaged path. Scenarios put files, list and preference in place,
 * call StartUp, and report later changes to the list or preference through OnDownloadStateChanged.
 * Malformed paths get an empty string instead of either copy.
 */
#include "download/facade/HotUpdateUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "download/facade/WDownload.h"
#include "download/layout/ResourceComponent.h"
#include "download/layout/VerifiedFileTable.h"
#include "download/tests/layout/LayoutFixture.h"
#include "engine/core/Player.h"
#include "frame/root/Stagework.h"
#include "frame/tests/FreshProcess.h"

namespace QV {
namespace {

namespace fs = std::filesystem;
using QVFramework::Download::test::LayoutFixture;
using QVFramework::Download::test::Md5Of;

// Both constants name one file and must change together: the load path carries the assetbundles/
// folder, while the list and the fixture's helpers take the bare name.
constexpr const char* kScriptBundle = "assetbundles/assets-artsres-luabytes@1_assets_all.bundle";
constexpr const char* kBundleName = "assets-artsres-luabytes@1_assets_all.bundle";

// The start-up road: the foundation root and WDownload::Setup with the application root's roots. The root
// is made once a process, so each scenario runs in a fresh one.
class HotUpdateUtilsTest : public LayoutFixture {
  protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        Ship(kBundleName, "shipped scripts");
    }
    bool WantsReports() const override { return false; }
    // The callback writes to a local by reference and the result is asserted right after, so Setup
    // has to report before it returns. The read-write root is passed twice, as first and third
    // argument.
    void StartUp() {
        ASSERT_NE(nullptr, QVFramework::Stagework::Instance());
        bool ready = false;
        QVFramework::WDownload::Setup(readWrite, readOnly, readWrite, [&](bool ok) { ready = ok; });
        ASSERT_TRUE(ready);
    }
    std::string Packaged() const { return engine::Application::StreamingAssetsPath() + "/" + kScriptBundle; }
    std::string Downloaded() const { return engine::Application::PersistentDataPath() + "/" + kScriptBundle; }

    // The scenario's process ends in exit(), which skips the fixture's destructor: its folder goes when the
    // scenario returns.
    void InFreshProcess(const std::function<void()>& scenario) {
        // The qualifier is needed: this member has the same name and would otherwise call itself.
        test::InFreshProcess([&] {
            struct Sweep {
                const fs::path& path;
                ~Sweep() { fs::remove_all(path); }
            } sweep{folder.Path()};
            scenario();
        });
    }

    engine::Player player;
};

// Neither a file lying in the right place nor a list entry with the right size is enough for
// script code.
TEST_F(HotUpdateUtilsTest, AScriptBundlePlantedUnderTheReadWriteRootIsIgnored) {
    InFreshProcess([&] {
        Install(kBundleName, "planted");
        SetFirstPackVersion("1.2.0");  // even with the installed first pack in use
        EXPECT_EQ(Packaged(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle)) << "before the set-up";
        StartUp();
        EXPECT_EQ(Packaged(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
        // Listed with its size but another content: the code is hashed before it is trusted.
        WriteInstalledList({{kBundleName, 7, Md5Of("the real bytes")}});
        // The list was written after the set-up, so it has to be announced. Its size of 7 matches
        // the 7 bytes of "planted", which leaves the hash as the only reason to refuse.
        QVFramework::WDownload::ResourceComponent()->OnDownloadStateChanged();
        EXPECT_EQ(Packaged(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
        // Starts at a value other than 0 so that the check below proves the call wrote it.
        uint64_t offset = 9;
        EXPECT_EQ(Downloaded(), QVFramework::WDownload::GetAssetPath(Downloaded(), offset))
            << "a bundle by its address is trusted by its listed size";
        EXPECT_EQ(0u, offset);
    });
}

// The list entry is there from the start, so the first answer turns on the missing first-pack
// version alone; setting it and announcing the change switches to the downloaded copy.
TEST_F(HotUpdateUtilsTest, TheScriptBundleIsReadWriteOnceEntryPreferenceAndBytesMatch) {
    InFreshProcess([&] {
        WriteInstalledList({Installed(kBundleName, "downloaded scripts")});
        StartUp();
        EXPECT_EQ(Packaged(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle))
            << "no first pack installed";
        SetFirstPackVersion("1.2.0");
        QVFramework::WDownload::ResourceComponent()->OnDownloadStateChanged();
        EXPECT_EQ(Downloaded(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
        // Backslashes come back as forward slashes, and a name missing from the list falls back to
        // the packaged path.
        EXPECT_EQ(engine::Application::StreamingAssetsPath() + "/assetbundles/none.bytes",
                  HotUpdateUtils::GetHotUpdateLoadPath("assetbundles\\none.bytes"));
        EXPECT_EQ(engine::Application::StreamingAssetsPath() + "/outside.json",
                  HotUpdateUtils::GetHotUpdateLoadPath("outside.json"))
            << "a file outside the read-write root is never read from the data folder";
    });
}

// HashCount shows when the file is really read again: a result is kept for as long as size and
// time stay the same.
TEST_F(HotUpdateUtilsTest, TheBytesAreHashedAgainOnlyAfterTheirSizeOrTimeChanged) {
    InFreshProcess([&] {
        SetFirstPackVersion("1.2.0");
        WriteInstalledList({Installed(kBundleName, "downloaded scripts")});
        StartUp();
        const QVFramework::Download::VerifiedFileTable& table =
            QVFramework::WDownload::ResourceComponent()->VerifiedFiles();
        // Three lookups of an unchanged file cost one hash.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Downloaded(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
        EXPECT_EQ(1u, table.HashCount());

        // Same size, other bytes, a later time: hashed again and refused.
        Install(kBundleName, "tampered scripts!!");
        // Both texts are 18 bytes long, so the size reveals nothing. The time is moved by hand
        // because two quick writes could otherwise carry the same one.
        fs::last_write_time(Downloaded(), fs::last_write_time(Downloaded()) + std::chrono::seconds(5));
        EXPECT_EQ(Packaged(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
        EXPECT_EQ(Packaged(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
        // Two refused lookups add one hash, from 1 to 2, so a mismatch is remembered just like a
        // match.
        EXPECT_EQ(2u, table.HashCount());
        // Back to the listed bytes under yet another time.
        Install(kBundleName, "downloaded scripts");
        // Ten seconds rather than five keeps this time apart from the previous one. The original
        // bytes are still hashed afresh, which makes 3.
        fs::last_write_time(Downloaded(), fs::last_write_time(Downloaded()) + std::chrono::seconds(10));
        EXPECT_EQ(Downloaded(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
        EXPECT_EQ(3u, table.HashCount());
        // Another size is refused by the list alone.
        Install(kBundleName, "short");
        // "short" has 5 bytes against the listed 18, so it is refused before any hashing and the
        // count stays at 3.
        EXPECT_EQ(Packaged(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
        EXPECT_EQ(3u, table.HashCount());
    });
}

// Needs neither StartUp nor a fresh process, as the path is refused on its text alone. The list
// covers empty, absolute and climbing paths, empty and single-dot segments, backslashes used as
// separators, and a trailing slash.
TEST_F(HotUpdateUtilsTest, PathsThatCouldLeaveTheContentRootGiveNothing) {
    for (const char* path : {"", "/etc/passwd", "../outside.bundle", "assetbundles/../../x", "a//b", "./a",
                             "assetbundles\\..\\..\\x", "assetbundles/"}) {
        SCOPED_TRACE(path);
        // A capture for each path makes every refusal log its own error.
        engine::LogCapture log;
        EXPECT_EQ("", HotUpdateUtils::GetHotUpdateLoadPath(path));
        EXPECT_TRUE(log.Contains(engine::LogType::Error, "[HotUpdateUtils] refused a content path"));
    }
}

}  // namespace
}  // namespace QV
