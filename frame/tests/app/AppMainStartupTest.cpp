// The application root's start-up: the two branches, the entry chunk, and a repeated start.
#include "frame/app/AppMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/LuaRef.h"
#include "engine/core/Routine.h"
#include "frame/tests/FreshProcess.h"
#include "frame/tests/app/AppWorld.h"

namespace QV {
namespace {

using test::AppWorld;
using test::InFreshProcess;
using test::Journal;

// One order of reports. A branch reports either inside the call that starts it or later, when the
// test tells it to.
struct BranchCase {
    const char* what;
    bool downloadFirst;    // else the asset branch reports first
    bool firstInsideCall;  // the first branch reports inside its own call
    bool secondInsideCall;
    // A failed download still counts as a report: the entry is expected to run in those rows too.
    bool downloadSucceeds;
};
const BranchCase kBranchCases[] = {
    {"assets, then download", false, false, false, true},
    {"download, then assets", true, false, false, true},
    {"download inside its call, then assets", true, true, false, true},
    {"assets inside its call, then download", false, true, false, true},
    {"both inside their calls", false, true, true, true},
    {"download fails, then assets", true, false, false, false},
    {"assets, then download fails", false, false, false, false},
};

TEST(AppMainTest, EitherBranchFirstStartsTheScriptsOnceOnTheSecondReport) {
    for (const BranchCase& c : kBranchCases) {
        SCOPED_TRACE(c.what);
        // The case is captured by value, so the body has its own copy of the row.
        InFreshProcess([c] {
            AppWorld world;
            test::FakeSeams& seams = world.seams;
            // Used only when the download reports inside its call; a later report passes the
            // result itself.
            seams.downloadSucceeds = c.downloadSucceeds;
            (c.downloadFirst ? seams.downloadReportInside : seams.assetsReportInside) = c.firstInsideCall;
            (c.downloadFirst ? seams.assetsReportInside : seams.downloadReportInside) = c.secondInsideCall;
            world.Root().StartGame();
            // A first branch that reported inside StartGame must not be fired again, since the
            // fake stored no callback for it.
            if (!c.firstInsideCall) {
                EXPECT_TRUE(Journal::lines.empty());
                c.downloadFirst ? seams.ReportDownload(c.downloadSucceeds) : seams.ReportAssets();
            }
            // With both reports inside their calls the entry has run before StartGame returns.
            // Otherwise one report is in and nothing may have run yet.
            EXPECT_EQ(c.secondInsideCall ? 1u : 0u, Journal::Count("Launch in LuaMain"));
            if (!c.secondInsideCall)
                c.downloadFirst ? seams.ReportAssets() : seams.ReportDownload(c.downloadSucceeds);
            // Comparing the whole journal, not just a count, also rules out a second run and notes
            // from anything else.
            EXPECT_EQ((std::vector<std::string>{"Launch in LuaMain"}), Journal::lines);
            EXPECT_EQ(1, seams.assetInits);
        });
    }
}

TEST(AppMainTest, StartGameSetsUpTheDownloadRoots) {
    InFreshProcess([] {
        AppWorld world;
        world.Root().StartGame();
        const std::string readWrite = world.Data().string() + "/assetbundles";
        // The arguments are the read-write folder, the read-only folder and the address root. The
        // first and the last are the same folder under the data path; the read-only one lies in
        // the package.
        EXPECT_EQ((std::vector<std::string>{readWrite, world.Package().string() + "/streaming/assetbundles",
                                            readWrite}),
                  world.seams.setupArguments);
    });
}

TEST(AppMainTest, ALaterReportRunsTheEntryAgainInAFreshEnvironmentAndClosesTheOldOne) {
    InFreshProcess([] {
        AppWorld world;
        AppMain& root = world.Launched();
        world.Frames(1);
        binding::LuaEnv* first = LuaEnvironment::LuaEnv();
        // Kept as a probe: it stays alive exactly as long as the first interpreter is open.
        const binding::LuaFunction oldEntry = first->Global().GetFunction("require");
        // Taken after a frame with the launched scripts, so the tick routine is already part of
        // the number.
        const size_t routines = world.player.Routines().RunningCount();

        // From here the fakes store their callbacks, so the repeated StartGame returns without a
        // report and the entry count stays at 1.
        world.seams.assetsReportInside = world.seams.downloadReportInside = false;
        root.StartGame();
        EXPECT_EQ(1u, Journal::Count("Launch in LuaMain"));
        world.seams.ReportDownload(true);  // the flags stay set: this one report runs the entry again
        EXPECT_EQ(2u, Journal::Count("Launch in LuaMain"));
        ASSERT_NE(nullptr, LuaEnvironment::LuaEnv());
        EXPECT_NE(first, LuaEnvironment::LuaEnv());
        EXPECT_TRUE(oldEntry.IsAlive()) << "the old interpreter closes on the next frame";

        // Cleared so that the count below covers a single frame. If both environments were still
        // ticking, it would be 2.
        Journal::lines.clear();
        world.Frames(1);
        EXPECT_FALSE(oldEntry.IsAlive());
        EXPECT_EQ(1u, Journal::Count("Launch:update")) << "only the new environment's functions run";
        // An equal count shows that the second entry did not leave an additional tick routine
        // behind.
        EXPECT_EQ(routines, world.player.Routines().RunningCount()) << "one tick routine, as before";
    });
}

}  // namespace
}  // namespace QV
