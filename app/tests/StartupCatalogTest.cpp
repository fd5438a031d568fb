// Start-up with the client's own Installs and real Lua, frame by frame: the catalog that start-up installs is
// the built sample's (made by qvcatalog), and the scripts find its keys at Launch; an update restart installs
// a downloaded catalog before the entry module hears of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ClientRun.h"
#include "assets/assetstools/BinaryWriter.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "download/facade/HotUpdateUtils.h"
#include "engine/addressables/CatalogEntry.h"
#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/Prefs.h"
#include "engine/content/Scenes.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "frame/app/AppMain.h"
#include "frame/root/Stagework.h"
#include "frame/tests/script/ScriptBundle.h"
#include "tools/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Each entry logs what the catalog gives for one key.
constexpr const char* kMainModule = R"(
local main = {}
local function Show(entry, path)
    local loaded = QV.AddressablesManager.LoadAssetSync(path, engine.Type.TextAsset)
    local text = loaded.resource and loaded.resource.text or 'nothing'
    QV.QVLog.Log('[test] ' .. entry .. ' ' .. path .. ': ' .. text)
    QV.AddressablesManager.ReleaseAsset(loaded.handleId)
end
function main.Launch() Show('Launch', 'configs/hello.txt') end
function main.HotUpdateRestart() Show('HotUpdateRestart', 'configs/news.txt') end
return main
)";

// Where each wanted line is in the log, in order; -1 when it is missing.
std::vector<int> Positions(const engine::LogCapture& log, const std::vector<std::string>& wanted) {
    // One snapshot serves all the wanted texts, so the returned positions can be compared with
    // each other even if more is logged afterwards.
    const std::vector<engine::LogCapture::Line> lines = log.Lines();
    std::vector<int> at;
    for (const std::string& text : wanted) {
        // Each text is searched from the first line again, so the result holds first occurrences
        // and is not sorted: for the lines "b", "a" and the wanted texts "a", "b" it is {1, 0}.
        // The tests read the order of events from that.
        int found = -1;
        for (size_t i = 0; i < lines.size() && found < 0; ++i)
            if (lines[i].text.find(text) != std::string::npos) found = static_cast<int>(i);
        // Pushed even when nothing matched, so the result has one slot per wanted text and callers
        // may index it without checking its size.
        at.push_back(found);
    }
    return at;
}

// A downloaded catalog with one more key, on a downloaded bundle.
void WriteUpdate(const fs::path& folder) {
    fs::create_directories(folder);
    engine::BundleWriter bundle("update");
    bundle.AddAsset("news.txt", "text", "News after the update");
    // A failed ASSERT leaves this helper only; the test body goes on and reports the consequences
    // as well.
    ASSERT_TRUE(bundle.WriteToFile(folder / "update.bundle"));
    // The second entry names "update.bundle" from the first as what it depends on, and its
    // "news.txt" is the name given to AddAsset above, so these strings change together. The script
    // asks for configs/news.txt while the key here starts with assets/, so the lookup also runs
    // through the manager's path normalisation.
    std::vector<engine::CatalogEntry> entries = {{"{persistentDataPath}/assetbundles/update.bundle",
                                                  "NRAssetBundleProvider",
                                                  {"update.bundle"},
                                                  {},
                                                  {},
                                                  engine::EngineTypes::AssetBundleResource()},
                                                 {"news.txt",
                                                  "NRBundledAssetProvider",
                                                  {"assets/configs/news.txt"},
                                                  {"update.bundle"},
                                                  {},
                                                  engine::EngineTypes::TextAsset()}};
    QV::Asset::BinaryWriter catalog;
    QV::Asset::CustomCatalogSerializer::CustomSerializeToStream(entries, catalog);
    ASSERT_TRUE(engine::WriteFileAtomic(folder / "customCatalog.bytes", catalog.Bytes()));
}

// Runs two phases on one client: a start from a package built in a temporary folder, then a
// restart after a catalog appeared in the data folder. Both phases prove their order by comparing
// log positions.
TEST(StartupCatalogTest, LaunchFindsTheCatalogKeysAndAnUpdateRestartInstallsTheNewCatalogFirst) {
    engine::Log::SetConsoleEnabled(false);
    testsupport::TempFolder folder;
    const fs::path package = folder.Path() / "package";
    const fs::path data = folder.Path() / "data";
    const fs::path sample = SAMPLE_PACKAGE;
    fs::create_directories(package / "streaming" / "assetbundles");
    fs::copy(sample / "resources", package / "resources", fs::copy_options::recursive);
    fs::copy(sample / "scenes", package / "scenes", fs::copy_options::recursive);
    // The sample's own script bundle is not copied; the Lua main module comes from kMainModule,
    // packed below.
    for (const char* file : {"configs.bundle", "customCatalog.bytes"})
        fs::copy_file(sample / "streaming" / "assetbundles" / file,
                      package / "streaming" / "assetbundles" / file);
    QV::test::ScriptBundle scripts;
    scripts.AddScript("app/init/main", kMainModule);
    scripts.PackInto(package / "streaming" / "assetbundles");

    engine::PackageSettings version;
    version.version = "1.0.0";
    ASSERT_TRUE(engine::Application::Configure(package, data, version));
    engine::Prefs::Open(data / "prefs.json");
    engine::Prefs::SetString("WDownloadFirstPackVersion", "1.0.3");  // downloaded content applies
    std::string error;
    ASSERT_TRUE(app::InstallLibraries(engine::PackageSettings{}, &error)) << error;
    engine::Player player;
    QVFramework::Stagework::Instance();
    // Capturing begins before the Launch scene loads, so the catalog line written during start-up
    // is in the log.
    engine::LogCapture log;
    ASSERT_TRUE(engine::Scenes::Load("Launch", engine::LoadMode::Single));

    // The prefix leaves out the expected text, so the loop below also stops when the script logs
    // 'nothing', and the expectations then show the failure.
    const std::string launched = "[test] Launch configs/hello.txt: ";
    for (int frame = 0; frame < 5 && Positions(log, {launched})[0] < 0; ++frame) player.RunFrame(1.0 / 30);
    const std::string packagedCatalog = (package / "streaming/assetbundles/customCatalog.bytes").string();
    const std::vector<int> startup =
        Positions(log, {"Update Catalog文件:" + packagedCatalog, launched + "Hello from the sample content"});
    // A missing line has position -1, which would pass the "less than" check that follows: -1 < 4.
    // The lower bound has to be tested on its own.
    EXPECT_LE(0, startup[0]) << "the catalog is installed";
    EXPECT_LT(startup[0], startup[1]) << "Launch runs after it and finds its key";

    // A content update downloaded a catalog (vouched for by the updater) with a key the shipped one lacks.
    WriteUpdate(data / "assetbundles");
    QV::HotUpdateUtils::SetVerifiedCheck([](const std::string&, const auto&, auto) { return true; });
    // Both phases log the same catalog wording, so the start-up lines must go before positions are
    // taken for the restart.
    log.Clear();
    QV::AppMain::Instance()->HotUpdateRestart();
    const std::string restarted = "[test] HotUpdateRestart configs/news.txt: ";
    // No frame has run since the restart. UpdateCatalog only stores its callback and Update fires
    // it, so the position must still be -1.
    EXPECT_GT(0, Positions(log, {restarted})[0]) << "the entry waits for the catalog's callback";
    for (int frame = 0; frame < 3 && Positions(log, {restarted})[0] < 0; ++frame) player.RunFrame(1.0 / 30);
    const std::vector<int> update =
        Positions(log, {"Update Catalog文件:" + (data / "assetbundles/customCatalog.bytes").string(),
                        restarted + "News after the update"});
    EXPECT_LE(0, update[0]);
    EXPECT_LT(update[0], update[1]);

    player.Quit();
    // The check is set through a static function and outlives this test's objects; resetting it
    // keeps the always-true answer from later tests in the same process.
    QV::HotUpdateUtils::SetVerifiedCheck(nullptr);
}

}  // namespace
