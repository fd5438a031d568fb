// The asset manager's start-up: Init's two branches, the catalogs of UpdateLocationData and the browser
// build's catalog fetch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/assetstools/AssetsManager.h"
#include "assets/assetstools/BinaryWriter.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "assets/assetstools/QVAssetsConfig.h"
#include "assets/tests/assetstools/AssetsToolsFixture.h"
#include "engine/addressables/CatalogEntry.h"
#include "engine/addressables/ContentCatalog.h"
#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/core/TypeRegistry.h"
#include "engine/web/WebRequestWorker.h"
#include "frame/base/FrameHooks.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::Asset {
namespace {

using engine::LogType;

// Writes small JSON and binary catalogs to a temporary folder, runs the asset manager's start-up
// calls on them and checks callbacks, locators and log messages. The fixture keeps the completions
// of the download set-up, so a test decides when a download root reports. Manager, hooks, locators
// and queue are shared by the whole process, so TearDown resets what the tests changed. Init's
// ready flags stay set, which is why a single test calls Init.
std::string BinaryCatalog(const std::string& key) {
    std::vector<engine::CatalogEntry> entries{
        {"bin/" + key, "Fake", {key}, {}, nullptr, engine::EngineTypes::TextAsset()}};
    BinaryWriter writer;
    CustomCatalogSerializer::CustomSerializeToStream(entries, writer);
    return writer.Bytes();
}

// Uses another location prefix than the binary form: the key "from json" gets the location
// "json/from json". Tests pass different keys to the two builders, so a key that resolves shows
// which catalog was installed.
std::string JsonCatalog(const std::string& key) {
    return engine::ContentCatalog::Write(
        {{"json/" + key, "Fake", {key}, {}, nullptr, engine::EngineTypes::TextAsset()}});
}

class AssetsManagerInitTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(engine::Application::Configure(folder.Path() / "pkg", folder.Path() / "data", {}));
        manager = AssetsManager::Instance();
        ASSERT_NE(nullptr, manager);
        QV::FrameHooks::Current() = {};
        // Records the three paths as one string and holds the completion back instead of calling
        // it. Entry n of setups and entry n of pendingSetups belong to the same call.
        QV::FrameHooks::Current().downloadSetup =
            [this](const std::string& readWrite, const std::string& readOnly, const std::string& addressRoot,
                   std::function<void(bool)> completed) {
                setups.push_back(readWrite + " | " + readOnly + " | " + addressRoot);
                pendingSetups.push_back(std::move(completed));
            };
    }
    // The hook captures the fixture, and the error handler captures locals of a test, so neither
    // may stay registered for the next one. The asset bundle switch goes back to true because one
    // test turns it off.
    void TearDown() override {
        QV::FrameHooks::Current() = {};
        AssetsManager::InternalUseAssetBundle = true;
        engine::TaskErrors::SetUnobservedHandler({});
        engine::Addressables::Reset();
        engine::AsyncQueue::Clear();
    }
    // The two catalogs where the manager looks for them.
    void WriteCatalogs(const std::string& jsonKey, const std::string& binary) {
        // Must be the directory that RuntimeDataPath() returns under the configured package: the
        // tests build the expected paths from that call, and one deletes the binary catalog
        // through it.
        const std::string root = "pkg/streaming/assetsBundle/";
        folder.Write(root + "catalog.json", JsonCatalog(jsonKey));
        folder.Write(root + "customCatalog.bytes", binary);
    }
    // Keeps the order of installation, so comparing the whole list checks the sequence of the
    // locators as well as their presence.
    std::vector<std::string> LocatorIds() const {
        std::vector<std::string> ids;
        for (const auto& locator : engine::Addressables::ResourceLocators())
            ids.push_back(locator->LocatorId());
        return ids;
    }
    static void Frame() { test::FrameLoop::Player().RunFrame(0.02); }

    testsupport::TempFolder folder;
    AssetsManager* manager = nullptr;
    std::vector<std::string> setups;
    std::vector<std::function<void(bool)>> pendingSetups;
};

// Both flags are set only once per process, so one test walks Init from the start.
TEST_F(AssetsManagerInitTest, InitRunsTheLastCallbackOnceBothBranchesReported) {
    WriteCatalogs("from json", BinaryCatalog("from binary"));
    std::vector<int> calls;
    manager->Init([&] { calls.push_back(1); });
    // Called again before anything is ready: this starts both branches once more and replaces the
    // callback of the first call, so 1 never appears in calls.
    manager->Init([&] { calls.push_back(2); });
    ASSERT_EQ(2u, setups.size()) << "both branches start twice";
    EXPECT_EQ(QVAssetsConfig::ReadWritePath() + " | " + QVAssetsConfig::ReadOnlyPath() + " | " +
                  QVAssetsConfig::RuntimeDataPath(),
              setups[0]);
    // Enough frames for the catalog branch to finish while both set-ups are still held back, which
    // separates the two conditions.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(manager->AddressableReady());
    EXPECT_TRUE(calls.empty()) << "the download roots have not reported";
    pendingSetups[0](false);  // a failed set-up counts as reported
    EXPECT_TRUE(calls.empty()) << "only the late step calls back";
    Frame();
    // One of the two set-ups was enough. The second report, below, must leave the list at {2},
    // showing that the callback is not run again.
    EXPECT_EQ(std::vector<int>{2}, calls);
    pendingSetups[1](false);
    Frame();
    EXPECT_EQ(std::vector<int>{2}, calls);

    // No frame is run before the check, so the callback has to come from inside Init.
    manager->Init([&] { calls.push_back(3); });
    EXPECT_EQ((std::vector<int>{2, 3}), calls) << "at once when both are ready";
    EXPECT_EQ(2u, setups.size()) << "and nothing starts";
}

TEST_F(AssetsManagerInitTest, UpdateLocationDataInstallsTheJsonThenTheBinaryCatalog) {
    WriteCatalogs("from json", BinaryCatalog("from binary"));
    // Gives the update something to remove. Without it the check for an empty list would pass even
    // if nothing were cleared.
    engine::Addressables::AddResourceLocator(std::make_shared<engine::ResourceLocationMap>("old"));
    int calls = 0;
    AssetsManager::UpdateLocationData([&] { ++calls; });
    // Checked before a frame runs: the removal happens within the call, the new catalogs arrive
    // with the frame.
    EXPECT_TRUE(engine::Addressables::ResourceLocators().empty()) << "every locator is removed first";
    Frame();
    EXPECT_EQ(1, calls);
    const std::string jsonPath = QVAssetsConfig::RuntimeDataPath() + "/catalog.json";
    EXPECT_EQ((std::vector<std::string>{jsonPath, ""}), LocatorIds());
    EXPECT_TRUE(AssetsManager::CheckAssetsValid("from json"));
    EXPECT_TRUE(AssetsManager::CheckAssetsValid("from binary"));

    // With the switch off, calls goes from 1 to 2 without a frame, and the two locators of the
    // first update remain, so this branch does not clear them either.
    AssetsManager::InternalUseAssetBundle = false;
    AssetsManager::UpdateLocationData([&] { ++calls; });
    EXPECT_EQ(2, calls) << "without asset bundles: at once";
    EXPECT_EQ(2u, LocatorIds().size());
}

TEST_F(AssetsManagerInitTest, AnUnreadableBinaryCatalogIsLoggedAndStillCallsBack) {
    struct Case {
        const char* what;
        bool write;
        std::string bytes;
        const char* reason;
    };
    // The first case has no file at all, the second has the first nine bytes of a valid catalog,
    // so opening and parsing each get to fail.
    const Case cases[] = {
        {"missing", false, "", "cannot open the file"},
        {"truncated", true, BinaryCatalog("k").substr(0, 9), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCatalogs("from json", c.bytes);
        const std::string binaryPath = QVAssetsConfig::RuntimeDataPath() + "/customCatalog.bytes";
        // WriteCatalogs always writes both files, so the missing case is made by deleting the
        // binary one afterwards.
        if (!c.write) std::filesystem::remove(binaryPath);
        // A new capture for each case, opened before the update, so the message of the first case
        // cannot satisfy the check of the second.
        engine::LogCapture log;
        int calls = 0;
        AssetsManager::UpdateLocationData([&] { ++calls; });
        Frame();
        EXPECT_EQ(1, calls);
        EXPECT_TRUE(log.Contains(
            LogType::Error,
            "[AssetsManager] UpdateLocationData cannot read the catalog " + binaryPath + ": " + c.reason));
        // Also holds in the second round, because the update first removes the JSON locator left
        // by the round before; otherwise there would be two.
        EXPECT_EQ(1u, LocatorIds().size()) << "only the JSON catalog";
    }
}

TEST_F(AssetsManagerInitTest, TheBrowserCatalogIsAddedBesideTheInstalledOnes) {
    const std::string good = folder.Write("web/good.bytes", BinaryCatalog("web key")).string();
    const std::string bad = folder.Write("web/bad.bytes", "\x05\x00").string();
    // Must survive the fetch, unlike in UpdateLocationData, which removes the locators it finds.
    engine::Addressables::AddResourceLocator(std::make_shared<engine::ResourceLocationMap>("installed"));
    std::vector<std::string> unobserved;
    // An exception_ptr gives no access to its message, so the error is rethrown and caught to read
    // the text.
    engine::TaskErrors::SetUnobservedHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            unobserved.push_back(e.what());
        }
    });
    int calls = 0;
    // Waits up to 100 milliseconds at a time for the worker, then runs a frame so that finished
    // requests can be delivered. It also returns when the deadline passes, without failing, so the
    // conditions are checked again after each use.
    auto runUntil = [&](const std::function<bool()>& done) {
        // A bound only a fault reaches, in real time: the number of frames depends on the worker's pace.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            engine::WebRequestWorker::Of(test::FrameLoop::Player())
                ->WaitForFinished(std::chrono::milliseconds(100));
            Frame();
        }
    };
    AssetsManager::LoadWebGLCatalog("file://" + good, [&] { ++calls; });
    runUntil([&] { return calls == 1; });
    EXPECT_EQ(1, calls);
    EXPECT_EQ((std::vector<std::string>{"installed", ""}), LocatorIds());
    EXPECT_TRUE(AssetsManager::CheckAssetsValid("web key"));

    // Both failing requests are under way together and may finish in either order. Neither may
    // call back, so the wait is for two unobserved errors and not for calls.
    AssetsManager::LoadWebGLCatalog("file://" + bad, [&] { ++calls; });
    AssetsManager::LoadWebGLCatalog("file://" + good + ".gone", [&] { ++calls; });
    runUntil([&] { return unobserved.size() == 2; });
    ASSERT_EQ(2u, unobserved.size());
    // Makes the order independent of which request ended first: after the common "LoadWebGLCatalog
    // ", "cannot read" sorts before "failed", so the unreadable file comes first and the absent
    // one second.
    std::sort(unobserved.begin(), unobserved.end());
    EXPECT_NE(std::string::npos, unobserved[0].find("LoadWebGLCatalog cannot read file://" + bad));
    EXPECT_NE(std::string::npos, unobserved[1].find("LoadWebGLCatalog failed: file://" + good + ".gone"));
    // Still 1 from the good catalog. A failed fetch shows up as a task error alone, whereas
    // UpdateLocationData logs an unreadable catalog and calls back all the same.
    EXPECT_EQ(1, calls);
    EXPECT_EQ(2u, LocatorIds().size());
}

}  // namespace
}  // namespace QV::Asset
