/*
 * Drives the HotUpdateManager singleton from start through group and run results to shutdown, and
 * checks the state, the stored preferences and the log lines left behind. A start makes the state
 * FirstPart; group results then arrive through the resource module's event or a direct handler
 * call, and the run's end through the controller's OnDownloadCompleted. The manager, the
 * foundation root and the preferences outlive a single call, so the tests that start a download
 * each run in a fresh process with a Root built first. Shutdowns are counted by the release line
 * they log.
 */
#include "download/facade/HotUpdateManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/resource/ResourceManager.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "download/controller/DownloaderComponent.h"
#include "download/facade/WDownload.h"
#include "download/resource/ResourceManager.h"
#include "download/tests/common/StoredReports.h"
#include "download/wrap_Download.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/log/QVLog.h"
#include "frame/root/Stagework.h"
#include "frame/root/StageworkEntry.h"
#include "frame/tests/FreshProcess.h"
#include "net/wrap_Net.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

using QVFramework::Stagework;
using QVFramework::StageworkEntry;
using QVFramework::Download::DownloaderComponent;

// Counts the shutdowns that took effect, not the calls made: a repeated call logs nothing. Lines
// are compared whole, so a longer line containing the message does not count.
size_t Releases(const engine::LogCapture& log) {
    size_t releases = 0;
    for (const auto& line : log.Lines())
        if (line.text == HotUpdateManager::kReleaseMessage) ++releases;
    return releases;
}

// Needs no Root, because nothing is started: the first Shutdown logs the release even so, and the
// second one and Dispose add none. It runs in the shared test process, hence the log type set
// again at the end.
TEST(HotUpdateManagerTest, ShutdownActsOnlyTheFirstTimeReleaseIncluded) {
    QVLog::SetLogType(3);
    engine::LogCapture log;
    HotUpdateManager::Instance().Shutdown();
    HotUpdateManager::Instance().Shutdown();
    HotUpdateManager::Instance().Dispose();
    EXPECT_EQ(1u, Releases(log));
    QVLog::SetLogType(2);
}

// The foundation root, with preferences and reports in a folder of the test's own.
struct Root {
    // Declared first because reports is built from its path; members are destroyed in reverse, so
    // the folder also goes last.
    testsupport::TempFolder folder;
    QVFramework::Download::test::StoredReports reports{folder.Path()};
    engine::Player player;
    // The body runs after the members are built, so the foundation root is first made with the
    // folder, the reports and the player already in place.
    Root() {
        QVLog::SetLogType(3);
        Stagework::Instance();
    }
};

// The version and md5 here are the values the tests later look for in the preferences.
HotUpdateManager::RspVsn Record() {
    HotUpdateManager::RspVsn record;
    record.vsn = "1.2.9";
    record.md5 = "0123abcd";
    return record;
}

// Runs each case as a list of steps on the same manager, checking the state and the exception log
// after every step.
TEST(HotUpdateManagerTest, GroupsAdvanceTheStateUpToThirdPartAndOutOfOrderOnesAreLogged) {
    QV::test::InFreshProcess([] {
        Root root;
        HotUpdateManager& m = HotUpdateManager::Instance();
        struct Step {
            int group;  // 0: the run completes
            bool success;
            DownloadState state;
            // Text expected in an exception line; nullptr means the step must log no exception at
            // all.
            const char* logged;
        };
        struct Case {
            const char* what;
            std::vector<Step> steps;
        };
        // In the first case groups 1, 2 and 3 lead from FirstPart to SecondPart, to ThirdPart, and
        // then nowhere further. Group 1 arriving again would lead back to SecondPart, so that
        // state is named in the log and ThirdPart stays. Skipping ahead is accepted: group 2 alone
        // goes from FirstPart straight to ThirdPart without an exception. A failure of a group or
        // of the run gives DownloadFailed.
        const std::vector<Case> cases = {
            {"in order",
             {{1, true, DownloadState::SecondPart, nullptr},
              {2, true, DownloadState::ThirdPart, nullptr},
              {3, true, DownloadState::ThirdPart, nullptr},
              {1, true, DownloadState::ThirdPart,
               "GroupDownloadCompleted with unexpected state SecondPart"}}},
            {"group 2 first", {{2, true, DownloadState::ThirdPart, nullptr}}},
            {"a group fails",
             {{1, true, DownloadState::SecondPart, nullptr},
              {2, false, DownloadState::DownloadFailed, nullptr}}},
            {"the run fails",
             {{1, true, DownloadState::SecondPart, nullptr},
              {0, false, DownloadState::DownloadFailed, nullptr}}},
        };
        // A start must bring back FirstPart whatever the previous case ended in, DownloadFailed
        // included.
        for (const Case& c : cases) {
            m.StartDownload(Record());
            EXPECT_EQ(DownloadState::FirstPart, m.State()) << c.what;
            // Both modules are looked up again after each start, since the controller of the
            // previous case is gone by then.
            QVFramework::Download::ResourceManager& module =
                *StageworkEntry::FindModule<QVFramework::Download::ResourceManager>();
            DownloaderComponent& controller = *Stagework::Instance()->FindModule<DownloaderComponent>();
            for (const Step& step : c.steps) {
                // A new capture for each step keeps an exception of an earlier step out of this
                // step's count.
                engine::LogCapture log;
                if (step.group == 0) {
                    controller.OnDownloadCompleted.Invoke(step.success, 8);
                } else if (step.success && step.group != 2) {
                    QVFramework::Download::ResourceGroup group;
                    group.Priority = step.group;
                    module.OnResourceGroupUpdate(group);  // through the module's event
                } else {
                    m.OnGroupDownloadCompleted(step.group, step.success);
                }
                EXPECT_EQ(step.state, m.State()) << c.what << " group " << step.group;
                if (step.logged != nullptr)
                    EXPECT_TRUE(log.Contains(engine::LogType::Exception, step.logged)) << c.what;
                else
                    EXPECT_EQ(0u, log.Count(engine::LogType::Exception)) << c.what;
            }
            // Shutdown and one frame clear the controller away before the next case starts its
            // own.
            m.Shutdown();
            root.player.RunFrame(1.0 / 30);
        }
    });
}

// Follows one successful run, then a second start, to show what success writes, what it clears and
// how often the release is logged.
TEST(HotUpdateManagerTest, SuccessStoresTheVersionAndShutsDownOncePerStart) {
    QV::test::InFreshProcess([] {
        Root root;
        HotUpdateManager& m = HotUpdateManager::Instance();
        // Seeds what success has to reset. The unqualified ResourceManager is not the download
        // module, which this file always spells with its full namespace.
        engine::Prefs::SetInt(ResourceManager::BundleMissingKey, 1);
        engine::Prefs::SetInt(HotUpdateManager::cachedSidKey, 42);
        engine::LogCapture log;
        m.StartDownload(Record());
        DownloaderComponent* controller = Stagework::Instance()->FindModule<DownloaderComponent>();
        ASSERT_NE(nullptr, controller);
        // The results are checked with no frame in between, so the handler must finish its work
        // inside this call.
        controller->OnDownloadCompleted.Invoke(true, 0);
        EXPECT_EQ(DownloadState::Complete, m.State());
        EXPECT_EQ("1.2.9", engine::Prefs::GetString(HotUpdateManager::kVersionKey));
        EXPECT_EQ("0123abcd", engine::Prefs::GetString(HotUpdateManager::kMd5Key));
        // The fallback 7 tells a stored 0 from a missing key: the flag is overwritten with 0,
        // while the cached id below is removed altogether.
        EXPECT_EQ(0, engine::Prefs::GetInt(ResourceManager::BundleMissingKey, 7));
        EXPECT_FALSE(engine::Prefs::HasKey(HotUpdateManager::cachedSidKey));
        EXPECT_TRUE(log.Contains(engine::LogType::Log, HotUpdateManager::kCompleteMessage));
        EXPECT_TRUE(log.Contains(engine::LogType::Log, "清理热更新缓存Sid数据"));
        // One release already, before the test itself has called Shutdown.
        EXPECT_EQ(1u, Releases(log));
        // The success shut the update down: the record no longer listens. The controller was never
        // prepared, so the module the group handler made stays.
        QVFramework::Download::ResourceGroup group;
        group.Priority = 1;
        StageworkEntry::FindModule<QVFramework::Download::ResourceManager>()->OnResourceGroupUpdate(group);
        EXPECT_EQ(DownloadState::Complete, m.State());
        m.Shutdown();
        EXPECT_EQ(1u, Releases(log)) << "once per start";
        root.player.RunFrame(1.0 / 30);
        EXPECT_EQ(nullptr, Stagework::Instance()->FindModule<DownloaderComponent>());
        // The stored preferences reach the file.
        engine::Prefs::Open(engine::Prefs::Path());
        EXPECT_EQ("1.2.9", engine::Prefs::GetString(HotUpdateManager::kVersionKey));

        // A new start makes the release possible again. The retry leaves the state at FirstPart,
        // and of the two shutdowns only one counts, which brings the total from 1 to 2.
        m.StartDownload(Record());
        m.RetryDownload();
        EXPECT_EQ(DownloadState::FirstPart, m.State());
        m.Shutdown();
        m.Shutdown();
        EXPECT_EQ(2u, Releases(log));
    });
}

// Uses the manager through its script binding and then compares the script's results with the C++
// side.
TEST(HotUpdateManagerTest, TheCachedServerIdFromScripts) {
    QV::test::InFreshProcess([] {
        Root root;
        binding::LuaEnv env;
        RegisterNetScriptClasses(env);
        RegisterDownloadScriptClasses(env);
        engine::LogCapture log;
        // Names without local become globals, which is how the checks below read them; m, info and
        // group stay inside the chunk.
        env.DoString(R"(
            local m = QV.HotUpdateManager.Instance
            m:SetCacheSid(0)
            none = m:GetCacheSid()
            m:SetCacheSid(42)
            cached = m:GetCacheSid()
            key = m.cachedSidKey
            m:ClearCacheSid()
            after = m:GetCacheSid()
            states = table.concat({QV.DownloadState.Complete, QV.DownloadState.FirstPart,
                QV.DownloadState.SecondPart, QV.DownloadState.ThirdPart, QV.DownloadState.DownloadFailed}, ' ')
            m:StartDownload('{"vsn":"1.2.9","md5":"0123abcd"}')
            state = m.State
            local info = QVFramework.Download.DetailInfo()
            local group = QVFramework.Download.GroupInfo()
            group.priority = 2
            info.groupInfos = {[2] = group}
            found = QV.HotUpdateManager.GetGroupInfo(info, 2).priority
            missing = QV.HotUpdateManager.GetGroupInfo(info, 3) == nil
            m:Shutdown()
        )",
                     "sid");
        EXPECT_EQ(0, env.Global().Get<int>("none"));
        EXPECT_EQ(42, env.Global().Get<int>("cached"));
        EXPECT_EQ(0, env.Global().Get<int>("after"));
        EXPECT_EQ("KBR_SID_KEY", env.Global().Get<std::string>("key"));
        // Pins the numbers scripts see: Complete is 0 and DownloadFailed is 4, so the state of 1
        // read after the start is FirstPart.
        EXPECT_EQ("0 1 2 3 4", env.Global().Get<std::string>("states"));
        EXPECT_EQ(1, env.Global().Get<int>("state"));
        // The script's table holds only key 2, so asking for 2 finds that group and asking for 3
        // gives nil.
        EXPECT_EQ(2, env.Global().Get<int>("found"));
        EXPECT_TRUE(env.Global().Get<bool>("missing"));
        // The record parsed from the JSON text is still readable after the script's Shutdown.
        EXPECT_EQ("0123abcd", HotUpdateManager::Instance().Record().md5.value_or(""));
        // The script reads the id three times, getting 0, 42 and 0, and only the 42 may be logged.
        // The single clearing line comes from ClearCacheSid; the shutdown without a success adds
        // none.
        size_t shown = 0, cleared = 0;
        for (const auto& line : log.Lines()) {
            if (line.text == "获取到缓存的分服热更新sid:42") ++shown;
            if (line.text == "清理热更新缓存Sid数据") ++cleared;
        }
        EXPECT_EQ(1u, shown) << "only a stored id is logged";
        EXPECT_EQ(1u, cleared);
        EXPECT_FALSE(engine::Prefs::HasKey(HotUpdateManager::cachedSidKey));
    });
}

}  // namespace
}  // namespace QV
