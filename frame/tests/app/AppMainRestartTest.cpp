// The application root's restart and update restart.
#include "frame/app/AppMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/LuaRef.h"
#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "frame/facade/QVFacade.h"
#include "frame/facade/QVUpdate.h"
#include "frame/log/QVLog.h"
#include "frame/tests/FreshProcess.h"
#include "frame/tests/app/AppWorld.h"

namespace QV {
namespace {

using test::AppWorld;
using test::InFreshProcess;
using test::Journal;

// A routine of some other part hosted on the root: counts the frames it sees.
engine::Routine CountFrames(int* frames) {
    // Awaits before counting, so n full frames give a count of n, and a routine stopped while
    // waiting adds nothing more.
    for (;;) {
        co_await engine::NextFrame{};
        ++*frames;
    }
}

// The state both restarts start from: launched, the page shown, the facade made, a foreign routine running.
struct Restartable {
    // The body needs the world launched: both branches report inside StartGame and the launch
    // entry has already run once. Members are initialised before the body, so the counter whose
    // address is handed to the routine below is already zero.
    explicit Restartable(AppWorld& world) : root(world.Launched()) {
        root.InitStartupPage();
        page = root.StartupPage();
        QVFacade::Init();
        updates = QVFacade::Updates();
        root.StartRoutine(CountFrames(&foreignFrames));
        // One frame lets the hosted routine count to 1, the baseline both tests compare with after
        // the restart.
        world.Frames(1);
        oldRequire = LuaEnvironment::LuaEnv()->Global().GetFunction("require");
        unloads = engine::Application::UnloadUnusedAssetsCount();
        // Drops the notes of the launch and of the frame above, so whatever the journal holds
        // later comes from the restart.
        Journal::lines.clear();
        QVLog::SetLogType(3);
    }
    AppMain& root;
    // Reads as false once the node is destroyed, which lets a test check the page without touching
    // a dead node.
    engine::Ref<engine::Node> page;
    QVUpdate* updates = nullptr;
    // The hosted routine writes through a pointer to this field, so the object must stay in place
    // while that routine runs.
    int foreignFrames = 0;
    // Belongs to the interpreter that was current before the restart; its liveness shows whether
    // that interpreter has been closed.
    binding::LuaFunction oldRequire;
    int64_t unloads = 0;
};

TEST(AppMainTest, RestartGameClearsEverythingButTheFacadeAndRunsRestart) {
    InFreshProcess([] {
        AppWorld world;
        Restartable before(world);
        engine::LogCapture log;

        before.root.RestartGame();
        EXPECT_TRUE(log.Contains(engine::LogType::Log, "[AppMain] RestartGame"));
        // No frame has run since RestartGame was called, so this line proves that the entry runs
        // inside the call, without waiting for a catalog report.
        EXPECT_EQ((std::vector<std::string>{"Restart in LuaMain"}), Journal::lines);
        EXPECT_EQ(nullptr, before.root.StartupPage());
        EXPECT_EQ(1, world.seams.shutdowns);
        EXPECT_EQ(before.unloads + 1, engine::Application::UnloadUnusedAssetsCount());
        EXPECT_EQ(before.updates, QVFacade::Updates()) << "the facade stays";

        // The page, the old interpreter and the ticks are checked only after frames have run. Two
        // frames must give two notes from the new functions and none from the old ones.
        world.Frames(2);
        EXPECT_FALSE(before.page) << "the page is destroyed";
        // The count was 1 before the restart; a surviving routine would have made it 3.
        EXPECT_EQ(1, before.foreignFrames) << "routines of other parts stop too";
        EXPECT_FALSE(before.oldRequire.IsAlive()) << "the old interpreter is closed";
        EXPECT_EQ(0u, Journal::Count("Launch:update"));
        EXPECT_EQ(2u, Journal::Count("Restart:update"));
        QVFacade::UnInit();
    });
}

TEST(AppMainTest, HotUpdateRestartKeepsThePageAndRunsItsEntryWhenTheCatalogReports) {
    InFreshProcess([] {
        AppWorld world;
        Restartable before(world);
        engine::LogCapture log;

        before.root.HotUpdateRestart();
        EXPECT_TRUE(log.Contains(engine::LogType::Log, "[AppMain] HotUpdateRestart"));
        EXPECT_EQ(1, world.seams.catalogUpdates);
        EXPECT_TRUE(Journal::lines.empty()) << "the entry waits for the catalog";
        // The catalog has not reported yet, so this frame falls between the two halves of the
        // restart: the old scripts are gone and no new entry has run.
        world.Frames(1);
        EXPECT_EQ(0u, Journal::Count("Launch:update")) << "the old functions are dropped at once";
        EXPECT_FALSE(before.oldRequire.IsAlive());
        EXPECT_EQ(1, before.foreignFrames) << "stopped: no frame counted after the restart";

        // Fires the callback that HotUpdateRestart stored in the fake, so it must follow that
        // call.
        world.seams.ReportCatalog();
        EXPECT_EQ(1u, Journal::Count("HotUpdateRestart in LuaMain"));
        EXPECT_EQ(before.page.Get(), before.root.StartupPage());
        world.Frames(1);
        EXPECT_TRUE(before.page);
        // Unlike RestartGame, this path neither calls the shutdown seam nor unloads unused assets.
        EXPECT_EQ(0, world.seams.shutdowns);
        EXPECT_EQ(before.unloads, engine::Application::UnloadUnusedAssetsCount());

        before.root.HotUpdateRestart();  // the same callback serves the next one
        world.seams.ReportCatalog();
        // The journal was not cleared in between, so 2 means one entry for each restart.
        EXPECT_EQ(2u, Journal::Count("HotUpdateRestart in LuaMain"));
        QVFacade::UnInit();
    });
}

}  // namespace
}  // namespace QV
