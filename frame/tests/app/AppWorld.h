#pragma once
// A client world for the application-root tests: a package with the build settings, the start-up page and a
// script bundle in temporary folders, a frame loop, and fakes of the higher libraries' seams that report
// when told. Made inside a fresh process (test::InFreshProcess): the root is made once per process.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "engine/content/Application.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "frame/InstallFrame.h"
#include "frame/app/AppMain.h"
#include "frame/app/Reporter.h"
#include "frame/base/FrameHooks.h"
#include "frame/script/LuaEnvironment.h"
#include "frame/tests/script/ScriptBundle.h"
#include "frame/wrap_Frame.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::test {

// What the scripts note through Test.Record(text).
struct Journal {
    static inline std::vector<std::string> lines;
    static size_t Count(const std::string& line) { return std::count(lines.begin(), lines.end(), line); }
};

// The entry module: each entry notes "<entry> in <chunk name of its caller>" and registers the seven
// functions, which note "<entry>:<moment>". LuaUpdate raises an error while the global failUpdate is set.
inline constexpr const char* kMainModule = R"(
local main = {}
local function Moments(tag)
    local function note(s) Test.Record(tag .. ':' .. s) end
    return {
        LuaFixedUpdate = function() note('fixed') end,
        LuaUpdate = function()
            note('update')
            if failUpdate then error('update failed') end
        end,
        LuaLateUpdate = function() note('late') end,
        LuaOnApplicationPause = function(p) note('pause:' .. tostring(p)) end,
        LuaOnApplicationFocus = function(f) note('focus:' .. tostring(f)) end,
        LuaOnApplicationQuit = function() note('quit') end,
        LuaOnDisable = function() note('disable') end,
    }
end
local function Entry(name)
    return function()
        Test.Record(name .. ' in ' .. debug.getinfo(2, 'S').source)
        QV.LuaEnvironment.RegisterLuaMain(Moments(name))
    end
end
main.Launch = Entry('Launch')
main.Restart = Entry('Restart')
main.HotUpdateRestart = Entry('HotUpdateRestart')
return main
)";

// The seams of download/ and assets/ (and the page root), reporting when told or inside their own call.
struct FakeSeams {
    bool assetsReportInside = false;
    bool downloadReportInside = false;
    bool downloadSucceeds = true;

    std::function<void()> assetsReport;
    std::function<void(bool)> downloadReport;
    std::function<void()> catalogReport;
    std::vector<std::string> setupArguments;
    int assetInits = 0;
    int catalogUpdates = 0;
    int shutdowns = 0;
    std::optional<std::string> password;
    engine::RectTransform* pageRoot = nullptr;

    void Install() {
        FrameHooks& hooks = FrameHooks::Current();
        hooks = {};
        hooks.addressablesInit = [this](std::function<void()> done) {
            ++assetInits;
            if (assetsReportInside)
                done();
            else
                assetsReport = std::move(done);
        };
        hooks.downloadSetup = [this](const std::string& readWrite, const std::string& readOnly,
                                     const std::string& addressRoot, std::function<void(bool)> done) {
            setupArguments = {readWrite, readOnly, addressRoot};
            if (downloadReportInside)
                done(downloadSucceeds);
            else
                downloadReport = std::move(done);
        };
        hooks.addressablesUpdateCatalog = [this](std::function<void()> done) {
            ++catalogUpdates;
            catalogReport = std::move(done);
        };
        hooks.hotUpdateShutdown = [this] { ++shutdowns; };
        hooks.setBundlePassword = [this](std::string bytes) { password = std::move(bytes); };
        hooks.pageRoot = [this] { return pageRoot; };
        hooks.AddScriptClasses(&RegisterFrameScriptClasses);
        hooks.AddScriptClasses([](binding::LuaEnv& env) {
            struct TestJournal {};
            binding::ClassBinder<TestJournal>(env, "Test")
                .StaticFunction("Record", [](const std::string& line) { Journal::lines.push_back(line); });
        });
    }
    // Each fires the callback stored by the last call; a report is one call.
    void ReportAssets() { std::exchange(assetsReport, nullptr)(); }
    void ReportDownload(bool ok) { std::exchange(downloadReport, nullptr)(ok); }
    void ReportCatalog() { std::exchange(catalogReport, nullptr)(); }
};

struct AppWorldOptions {
    bool enableRelease = false;
    bool withReporter = false;
    std::string mainModule = kMainModule;
};

class AppWorld {
  public:
    explicit AppWorld(const AppWorldOptions& options = {}) {
        EXPECT_TRUE(engine::Application::Configure(Package(), Data(), {}));
        folder_.Write("package/resources/game_configs.asset.json",
                      std::string(R"({"type": "GameConfigs", "fields": {"enableRelease": )") +
                          (options.enableRelease ? "true" : "false") +
                          R"(, "gameChannel": "test", "domains": {"wgateDomainName": "gate.test",
                              "wgatePortNumber": 7001}}})");
        folder_.Write("package/resources/startup/startup_page.template.json",
                      R"({"name": "startup_page", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                          "anchoredPosition": [5, 5], "sizeDelta": [10, 10]},
                          "transform": {"scale": [2, 2, 2]}})");
        scripts_.AddScript("app/init/main", options.mainModule);
        scripts_.PackInto(Package() / "streaming/assetbundles");
        Journal::lines.clear();
        engine::Node* root = engine::RectTransform::CreateNode("PageRoot");
        engine::RectTransform::Of(root)->SetSizeDelta({800.0f, 600.0f});
        seams.pageRoot = engine::RectTransform::Of(root);
        EXPECT_TRUE(InstallFrame(engine::PackageSettings{}, nullptr));
        seams.Install();
        if (options.withReporter) engine::Node::Create("Reporter")->AddComponent<Reporter>();
    }

    std::filesystem::path Package() const { return folder_.Path() / "package"; }
    std::filesystem::path Data() const { return folder_.Path() / "data"; }

    AppMain& Root() { return *AppMain::Instance(); }
    // The root started with both branches reported: the entry has run once.
    AppMain& Launched() {
        seams.assetsReportInside = seams.downloadReportInside = true;
        Root().StartGame();
        EXPECT_EQ(1u, Journal::Count("Launch in LuaMain"));
        return Root();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) player.RunFrame(0.02);
    }

    engine::Player player;
    FakeSeams seams;

  private:
    testsupport::TempFolder folder_;
    ScriptBundle scripts_;
};

}  // namespace QV::test
