// An update restart while the old interpreter's asset loads are still under way, with the client's own
// Installs, real Lua in a real script bundle, a real content bundle and catalog, driven frame by frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/InstallAssets.h"
#include "assets/addressables/AddressablesManager.h"
#include "assets/addressables/AddressablesUpdate.h"
#include "assets/assetstools/BinaryWriter.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "assets/resource/AssetObject.h"
#include "assets/resource/ResourceManager.h"
#include "binding/ClassBinder.h"
#include "engine/addressables/Addressables.h"
#include "engine/addressables/CatalogEntry.h"
#include "engine/content/Application.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "frame/InstallFrame.h"
#include "frame/app/AppMain.h"
#include "frame/base/FrameHooks.h"
#include "frame/facade/QVFacade.h"
#include "frame/tests/FreshProcess.h"
#include "frame/tests/script/ScriptBundle.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::test {
namespace {

namespace fs = std::filesystem;

// Drives a game start and an immediate script restart over a package built in a temporary folder,
// then reads from a journal which interpreter's callbacks ran. Lua calls Test.Record, which
// appends to the static list here, and the test looks lines up in that list after running frames.
// The prefixes "old" and "new" tell the two interpreters apart, as both load the same paths. The
// fixture has to write bundle, catalog and scripts before it configures the application, and
// install the frame and asset layers before the facade starts.
struct Journal {
    static inline std::vector<std::string> lines;
    static bool Has(const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// Launch starts loads and returns at once: a load through each front door, and a preload list paced one
// entry a frame. HotUpdateRestart loads the same, first thing.
constexpr const char* kMainModule = R"(
local main = {}
local function Text(asset) return asset and asset.text or 'nothing' end
local list = {{path = 'ui/a.txt', type = 0}, {path = 'ui/b.txt', type = 0}, {path = 'ui/c.txt', type = 0}}
local function Load(who, frameGap)
    QV.AddressablesManager.LoadAssetAsync('ui/title.txt', function(asset)
        Test.Record(who .. ' addressables ' .. Text(asset))
    end, nil)
    QV.QVFacade.ResMgr:LoadAsync('ui/title.txt', engine.Type.TextAsset, function(path, asset)
        Test.Record(who .. ' resmgr ' .. Text(asset))
    end)
    QV.QVFacade.ResPreloader:LoadConfig(list, function()
        Test.Record(who .. ' preloaded ' .. Text(QV.QVFacade.ResMgr:GetObject('ui/c.txt')))
    end, nil, frameGap)
end
function main.Launch()
    Test.Record('Launch')
    Load('old', -1)
end
function main.HotUpdateRestart()
    Test.Record('HotUpdateRestart')
    Load('new', 0)
    local loaded = QV.AddressablesManager.LoadAssetSync('ui/title.txt', engine.Type.TextAsset)
    Test.Record('new sync ' .. Text(loaded.resource))
end
return main
)";

// Members are destroyed in reverse order of declaration, so the player goes first and the folder
// holding the package last.
class HotUpdateRestartTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        const fs::path bundles = folder.Path() / "package" / "streaming" / "assetbundles";
        fs::create_directories(bundles);
        folder.Write("package/resources/game_configs.asset.json",
                     R"({"type": "GameConfigs", "fields": {"enableRelease": false}})");
        engine::BundleWriter writer("ui");
        // The bundle is a catalog entry itself, under the key "ui.bundle". The text entries added
        // below name that key as their dependency, so the two spellings must stay equal.
        std::vector<engine::CatalogEntry> entries = {{"{streamingAssetsPath}/assetbundles/ui.bundle",
                                                      "NRAssetBundleProvider",
                                                      {"ui.bundle"},
                                                      {},
                                                      {},
                                                      engine::EngineTypes::AssetBundleResource()}};
        // The loop variable is a std::string so that + joins text. "title" becomes the asset
        // title.txt with the text "Title" under the key assets/ui/title.txt, and "a" becomes a.txt
        // with "Text a". The journal lines the test expects are built from these texts.
        for (const std::string name : {"title", "a", "b", "c"}) {
            writer.AddAsset(name + ".txt", "text", name == "title" ? "Title" : "Text " + name);
            entries.push_back({name + ".txt",
                               "NRBundledAssetProvider",
                               {"assets/ui/" + name + ".txt"},
                               {"ui.bundle"},
                               {},
                               engine::EngineTypes::TextAsset()});
        }
        // A fatal failure in SetUp keeps the test body from running, so a package that could not
        // be written does not show up as a restart failure.
        ASSERT_TRUE(writer.WriteToFile(bundles / "ui.bundle"));
        Asset::BinaryWriter catalog;
        Asset::CustomCatalogSerializer::CustomSerializeToStream(entries, catalog);
        // The stream is a temporary, closed at the end of this statement, so the catalog is
        // complete on disk before the application is configured.
        std::ofstream(bundles / "customCatalog.bytes", std::ios::binary) << catalog.Bytes();
        scripts.AddScript("app/init/main", kMainModule);
        scripts.PackInto(bundles);
        ASSERT_TRUE(engine::Application::Configure(folder.Path() / "package", folder.Path() / "data", {}));

        // Cleared ahead of the installs, since clearing later would wipe whatever they put into
        // the hooks.
        FrameHooks::Current() = {};
        ASSERT_TRUE(InstallFrame(engine::PackageSettings{}, nullptr));
        ASSERT_TRUE(InstallAssets(engine::PackageSettings{}, nullptr));
        FrameHooks& hooks = FrameHooks::Current();
        // Reports success inside the call itself, so the download set-up costs no frames and needs
        // no network. Assigned after both installs, so this is the version in force when the game
        // starts.
        hooks.downloadSetup = [](const std::string&, const std::string&, const std::string&,
                                 std::function<void(bool)> done) { done(true); };
        // The class is bound through a function that receives the environment, because the scripts
        // call Test.Record before and after the restart and the new interpreter needs the binding
        // too. The lambda captures nothing: the journal is static and outlasts both interpreters.
        hooks.AddScriptClasses([](binding::LuaEnv& env) {
            struct TestJournal {};
            binding::ClassBinder<TestJournal>(env, "Test")
                .StaticFunction("Record", [](const std::string& line) { Journal::lines.push_back(line); });
        });
        engine::Node::Create("AddressablesUpdate")->AddComponent<AddressablesUpdate>();
        QVFacade::Init();
    }

    // Looks before each frame, so a line already recorded costs none, and gives up after the
    // bound, by default 20 frames of 0.02 seconds. Running out is not a failure here, so the
    // caller must check the journal afterwards.
    void FramesUntil(const std::string& line, int bound = 20) {
        for (int i = 0; i < bound && !Journal::Has(line); ++i) player.RunFrame(0.02);
    }

    testsupport::TempFolder folder;
    ScriptBundle scripts;
    engine::Player player;
};

// Restarts while the first loads are pending, then checks three things: the new script gets all
// four of its results, nothing from the old one is journaled, and the shared asset record still
// finishes loading.
TEST_F(HotUpdateRestartTest, TheNewEntrysFirstLoadsWorkAndTheOldInterpreterHearsNothing) {
    InFreshProcess([this] {
        AppMain::Instance()->StartGame();
        // Stops right after the frame that journals "Launch". Running a fixed number of frames
        // instead could let the old loads finish and leave nothing in flight to test.
        FramesUntil("Launch");
        ASSERT_TRUE(Journal::Has("Launch"));
        // A precondition of the test: had this load already been delivered, the restart would
        // interrupt nothing.
        ASSERT_FALSE(Journal::Has("old resmgr Title")) << "the loads are still under way";
        // The scripts learned of new content and restart at once, their loads in flight.
        AppMain::Instance()->HotUpdateRestart();
        // The order of arrival does not matter, as the whole journal is searched for each line.
        // The preload line proves the list ran to its end, because it reads ui/c.txt, the last
        // entry, from the resource manager.
        for (const char* line :
             {"new sync Title", "new resmgr Title", "new addressables Title", "new preloaded Text c"}) {
            SCOPED_TRACE(line);
            FramesUntil(line);
            EXPECT_TRUE(Journal::Has(line));
        }
        // The loop above may stop as soon as the last new line appears, so these extra frames give
        // a late callback of the old interpreter time to show itself.
        for (int frame = 0; frame < 5; ++frame) player.RunFrame(0.02);
        // rfind with position 0 can match at the start alone: "old resmgr Title" gives 0 and
        // fails, while "new sync Title" and "Launch" give npos and pass.
        for (const std::string& line : Journal::lines) EXPECT_NE(0u, line.rfind("old", 0)) << line;
        // The old interpreter's loads completed all the same: one record, loaded, for the path.
        const std::shared_ptr<AssetObject> record = QVFacade::ResMgr()->FindAsset("assets/ui/title.txt");
        // Fatal, because the next check dereferences the record.
        ASSERT_TRUE(record);
        EXPECT_EQ(EAssetLoadStatus::Complete, record->LoadStatus());
        // Pairs with Init in SetUp and runs while the player still exists.
        QVFacade::UnInit();
    });
}

}  // namespace
}  // namespace QV::test
