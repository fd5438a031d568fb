// The facade's preparation of a run, its forwarding and its shutdown on the foundation root, and the same
// surface from real Lua: the controller and modules are made only by what needs them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "download/controller/DownloaderComponent.h"
#include "download/facade/WDownload.h"
#include "download/manager/DownloadManager.h"
#include "download/resource/ResourceManager.h"
#include "download/tests/common/StoredReports.h"
#include "download/tests/resource/ResourceFixture.h"
#include "download/wrap_Download.h"
#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/foundation/StageworkException.h"
#include "frame/log/QVLog.h"
#include "frame/root/Stagework.h"
#include "frame/root/StageworkEntry.h"
#include "frame/tests/FreshProcess.h"
#include "net/wrap_Net.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework {
namespace {

using Download::DownloaderComponent;
using Download::ResourceManager;
using RspVsn = WDownload::RspVsn;

// An absent field and an empty one are different inputs: md5 may be std::nullopt or "", and the
// cases below use both.
RspVsn Record(std::optional<std::string> vsn, std::optional<std::string> md5, std::vector<std::string> cdn) {
    RspVsn record;
    record.vsn = std::move(vsn);
    record.md5 = std::move(md5);
    record.cdnUrl = std::move(cdn);
    return record;
}

// The root with the layout set up over empty roots, reports stored in the folder.
struct Prepared {
    // The folder is declared first because the reports are stored in it; members are destroyed in
    // reverse order, so it also outlives them and the player.
    testsupport::TempFolder folder;
    Download::test::StoredReports reports{folder.Path()};
    engine::Player player;

    // Passing false leaves the layout without its Setup, for a test that calls the facade too
    // early and then calls SetUp itself.
    explicit Prepared(bool setUp = true) {
        Stagework::Instance();
        if (setUp) SetUp();
    }
    // The read-write folder is also given as the third argument, the address root. Both folders
    // are created first, so the layout works over roots that exist but hold nothing. No ready
    // callback is passed.
    void SetUp() {
        const std::string readWrite = engine::Application::PersistentDataPath() + "/assetbundles";
        const std::string readOnly = engine::Application::StreamingAssetsPath() + "/assetbundles";
        std::filesystem::create_directories(readWrite);
        std::filesystem::create_directories(readOnly);
        WDownload::Setup(readWrite, readOnly, readWrite, nullptr);
    }
    // Looks the controller up without making it. A lookup that created the module on demand would
    // defeat the checks for null.
    static DownloaderComponent* Controller() {
        return Stagework::Instance()->FindModule<DownloaderComponent>();
    }
    // True while the controller, the resource manager and the download manager are all absent, the
    // state expected when a run was refused or has not been prepared.
    static bool NothingMade() {
        return Controller() == nullptr && StageworkEntry::FindModule<ResourceManager>() == nullptr &&
               StageworkEntry::FindModule<Download::DownloadManager>() == nullptr;
    }
    // The extra texts of the facade's Init reports so far. The list grows over a test, so a caller
    // that wants the reports of one call has to compare with an earlier count.
    std::vector<std::string> InitReports() {
        std::vector<std::string> found;
        for (const Download::test::StoredReport& r : reports.OfType("WDownload"))
            if (r.name == "Init") found.push_back(r.extra);
        return found;
    }
};

// Gives the message of a StageworkException, or an empty string when the call returned normally.
// An exception of another type passes through and is not mistaken for the expected one.
std::string StageworkMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const StageworkException& e) {
        return e.what();
    }
    return "";
}

// Walks through the ways InitDownload declines: called before Setup it throws, a record without an
// MD5 or with the running version returns false, and unreadable JSON is an argument error. After
// the refusals it checks that no module was made.
TEST(WDownloadRunTest, ARecordThatNeedsNoUpdateOrComesTooEarlyPreparesNothing) {
    QV::test::InFreshProcess([] {
        Prepared p(false);
        // The message tells the caller that the order is wrong: Setup first, then InitResources,
        // and hot update only once that has completed. The comparison is exact, so a change of
        // wording in the facade has to be repeated here.
        EXPECT_EQ("接入流程错误,需要先调用Setup,再调用InitResources,等待InitResources完成后才可以热更新",
                  StageworkMessage([] {
                      WDownload::InitDownload(Record("9.9.9", "abc", {"https://cdn.example/p"}), "g");
                  }))
            << "before the layout's Setup";
        EXPECT_TRUE(Prepared::NothingMade());
        p.SetUp();
        // Taken from the application and not written out, so the equal version case holds whatever
        // version the process reports.
        const std::string appVersion = engine::Application::Version();
        struct Case {
            const char* what;
            RspVsn record;
            std::vector<std::string> reports;
        };
        const std::vector<Case> cases = {
            {"empty md5",
             Record("9.9.9", "", {"https://cdn.example/p"}),
             {"No need to hot update because of empty md5"}},
            {"no md5", Record("9.9.9", std::nullopt, {}), {"No need to hot update because of empty md5"}},
            {"the running version", Record(appVersion, "abc", {"https://cdn.example/p"}), {}},
        };
        for (const Case& c : cases) {
            // Reports of earlier cases are still in the store. Only those past this count belong
            // to the current case; the running version must add none.
            const size_t before = p.InitReports().size();
            EXPECT_FALSE(WDownload::InitDownload(c.record, "game")) << c.what;
            const std::vector<std::string> all = p.InitReports();
            EXPECT_EQ(c.reports, std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()))
                << c.what;
            EXPECT_TRUE(Prepared::NothingMade()) << c.what;
        }
        // The game code is kept although the calls returned false: "game" comes from the loop
        // above, while the call before Setup passed "g".
        EXPECT_EQ("game", WDownload::GameCode());
        // The text form: nothing readable is an argument error naming the parameter.
        for (const char* json : {"", "{bad", "[1]", "{\"md5\":7}"}) {
            // Four kinds of bad input: empty text, broken JSON, an array where an object is
            // needed, and a number as md5. Each must throw std::invalid_argument with the
            // parameter's name in its text.
            try {
                WDownload::InitDownload(std::string(json), "game");
                ADD_FAILURE() << "no error for " << json;
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string::npos, std::string(e.what()).find("vsnConfigJson")) << json;
            }
        }
        // Readable text goes through the same version check as the record form: it parses, names
        // the running version and yields false instead of an error.
        EXPECT_FALSE(
            WDownload::InitDownload(std::string("{\"vsn\":\"" + appVersion + "\",\"md5\":\"abc\"}"), "g"));
        EXPECT_TRUE(Prepared::NothingMade());
        // Removing handlers and shutting down with no run make nothing either.
        WDownload::RemoveOnDownloadCompleted([](bool, int) {});
        WDownload::RemoveOnGroupDownloadCompleted([](int, bool) {});
        WDownload::Shutdown();
        EXPECT_TRUE(Prepared::NothingMade());
    });
}

// Follows one run from preparation through the forwarded commands to Shutdown, then prepares a
// second run to show that nothing of the first is in its way.
TEST(WDownloadRunTest, APreparedRunForwardsToTheControllerAndShutdownLeavesFreshObjects) {
    QV::test::InFreshProcess([] {
        // Stands before InitDownload, because preparing the run is what fills updaters.last. The
        // test then reads the forwarded commands from that object.
        Download::test::RecordingUpdaterFactory updaters;
        Prepared p;
        // Set to a real function first, so that the null found after Shutdown proves it was
        // cleared and not merely never set.
        WDownload::SetCallSdkFunction([](const std::string&, const std::string&) { return std::nullopt; });
        engine::LogCapture log;
        ASSERT_TRUE(WDownload::InitDownload(
            Record("9.9.9", "abc", {"https://a.example/p", "http://b.example/p", "HTTP://c.example/p"}),
            "game", 4));
        DownloaderComponent* controller = Prepared::Controller();
        ASSERT_NE(nullptr, controller);
        ASSERT_NE(nullptr, controller->Module());
        EXPECT_EQ(Download::DownloadState::Idle, controller->State());
        // The controller's module holds all three servers in the order of the record, including
        // those without TLS.
        EXPECT_EQ(
            (std::vector<std::string>{"https://a.example/p", "http://b.example/p", "HTTP://c.example/p"}),
            controller->Module()->CdnUrls())
            << "plain http is only warned about by default";
        EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Content server without TLS: http://b.example/p"));
        // URL schemes ignore case, so the upper-case form has to be recognised as plain http too.
        EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Content server without TLS: HTTP://c.example/p"));
        EXPECT_FALSE(log.Contains("Content server without TLS: https://a.example/p"));

        ASSERT_NE(nullptr, updaters.last);
        WDownload::SwitchToBackground(2);
        EXPECT_EQ(2, updaters.last->agentCount);
        // Without an argument the count is 1. Setting 2 first makes the change visible.
        WDownload::SwitchToBackground();
        EXPECT_EQ(1, updaters.last->agentCount);
        WDownload::PauseDownload();
        EXPECT_TRUE(updaters.last->paused.load());
        EXPECT_TRUE(WDownload::GetPauseState());
        WDownload::ResumeDownload();
        EXPECT_FALSE(updaters.last->paused.load());
        ASSERT_NE(nullptr, WDownload::GetDetailInfo());
        // Compares addresses, not contents: the facade hands out the controller's own object, so a
        // caller that keeps the pointer sees later values in it.
        EXPECT_EQ(WDownload::GetDetailInfo(), &controller->GetDetailInfo()) << "one snapshot, refreshed";

        WDownload::Shutdown();
        EXPECT_EQ(nullptr, WDownload::CallSdkFunction()) << "Shutdown clears the SDK call";
        EXPECT_EQ(nullptr, StageworkEntry::FindModule<ResourceManager>());
        EXPECT_EQ(nullptr, StageworkEntry::FindModule<Download::DownloadManager>());
        // Shutdown removes the two managers at once, but the controller stays findable until a
        // frame has run. A check for null before this frame could still see the old one.
        p.player.RunFrame(1.0 / 30);
        EXPECT_EQ(nullptr, Prepared::Controller()) << "the released controller is dropped";
        ASSERT_TRUE(WDownload::InitDownload(Record("9.9.9", "abc", {"https://a.example/p"}), "game"));
        EXPECT_NE(nullptr, Prepared::Controller());
        EXPECT_NE(nullptr, StageworkEntry::FindModule<ResourceManager>()) << "fresh modules for the next run";
        WDownload::Shutdown();
    });
}

// The requirement is set once and survives Shutdown, as the second half relies on it. Each test
// body runs through InFreshProcess, so such a setting does not leak into other tests.
TEST(WDownloadRunTest, RequiringHttpsDropsPlainServersAndRefusesARecordLeftWithNone) {
    QV::test::InFreshProcess([] {
        Download::test::RecordingUpdaterFactory updaters;
        Prepared p;
        WDownload::SetRequireHttps(true);
        ASSERT_TRUE(WDownload::InitDownload(
            Record("9.9.9", "abc", {"http://b.example/p", "https://a.example/p"}), "g"));
        // The mixed record keeps its one https server, and the run is prepared with that.
        EXPECT_EQ(std::vector<std::string>{"https://a.example/p"},
                  Prepared::Controller()->Module()->CdnUrls());
        WDownload::Shutdown();
        // Lets the first controller go. Otherwise the check that nothing was made would find it
        // and fail although the second call was refused.
        p.player.RunFrame(1.0 / 30);
        // The only server is dropped, which leaves an empty list, and the call returns false
        // without making a module.
        EXPECT_FALSE(WDownload::InitDownload(Record("9.9.9", "abc", {"http://b.example/p"}), "g"));
        EXPECT_TRUE(Prepared::NothingMade());
        std::vector<std::string> errors;
        // Only rows stored with the Send strategy are read. The same text is expected twice, once
        // from each InitDownload call, since both records contain the plain server.
        for (const Download::test::StoredReport& r : p.reports.Rows(QV::Log::LogSendStrategy::Send))
            if (r.type == "WDownload" && r.name == "Init") errors.push_back(r.extra);
        EXPECT_EQ((std::vector<std::string>{"Content server dropped, https is required: http://b.example/p",
                                            "Content server dropped, https is required: http://b.example/p"}),
                  errors);
    });
}

// Drives the surface from Lua: adds one handler for each of six events, raises the events from
// C++, removes the handlers and raises them again, then tries the JSON form and the commands.
TEST(WDownloadRunTest, ScriptsAddAndRemoveEveryHandlerAndDriveTheRun) {
    QV::test::InFreshProcess([] {
        Download::test::RecordingUpdaterFactory updaters;
        Prepared p;
        binding::LuaEnv env;
        // The script builds its record with QV.WNet.Utility.WNetUtility.RspVsn, so the net classes
        // are registered along with the download classes.
        QV::RegisterNetScriptClasses(env);
        QV::RegisterDownloadScriptClasses(env);
        // The handlers are kept in a global table because removal needs the very same function
        // values. The method names are built from the keys: DownloadUpdate gives
        // AddOnDownloadUpdate here and RemoveOnDownloadUpdate later. The order in which pairs
        // visits them does not matter, as each key belongs to a different event.
        env.DoString(R"(
            local d = QVFramework.WDownload
            seen = {}
            local function note(text) seen[#seen + 1] = text end
            handlers = {
                DownloadUpdate = function(info) note('update ' .. info.state .. ' ' .. tostring(info.stateChanged)) end,
                DownloadCompleted = function(ok, code) note('completed ' .. tostring(ok) .. ' ' .. code) end,
                ResourceUpdated = function(e) note('resource ' .. e.Name .. ' ' .. e.Length) end,
                NetworkChangeToCarrier = function() note('carrier') end,
                ConfirmDownloadInCarrier = function(bytes, first) note('confirm ' .. bytes .. ' ' .. tostring(first)) end,
                GroupDownloadCompleted = function(priority, ok) note('group ' .. priority .. ' ' .. tostring(ok)) end,
            }
            local record = QV.WNet.Utility.WNetUtility.RspVsn()
            record.vsn = '9.9.9'
            record.md5 = 'abc'
            record.cdnUrl = {'https://a.example/p'}
            prepared = d.InitDownload(record, 'game', 4)
            for name, fn in pairs(handlers) do d['AddOn' .. name](fn) end
            settings = table.concat({d.MaxWorkerCount, d.ReadTimeout, d.RedundantSize, tostring(d.DisableSilenceUpdate)}, ' ')
            paused = tostring(d.GetPauseState())
        )",
                     "add");
        EXPECT_TRUE(env.Global().Get<bool>("prepared"));
        // The four values are joined with blanks in the order of the script's table. 132120576 is
        // 126 * 1024 * 1024, and it must arrive as an integer without a decimal part.
        EXPECT_EQ("32 15 132120576 false", env.Global().Get<std::string>("settings"));
        EXPECT_EQ("false", env.Global().Get<std::string>("paused"));
        DownloaderComponent& c = *Prepared::Controller();
        ResourceManager& module = *c.Module();
        // Fires the events by hand, with no transfer behind them. Being a lambda it can run twice
        // with identical values, once with the handlers in place and once after their removal.
        const auto raise = [&] {
            Download::DetailInfo info;
            info.state = 5;
            info.stateChanged = true;
            c.OnDownloadUpdate.Invoke(info);
            c.OnDownloadCompleted.Invoke(true, -2);
            auto* e =
                Download::ResourceUpdateSuccessEventArgs::Create("p1/a.bundle", "/x", "https://a", 12, 12);
            c.OnResourceUpdated.Invoke(*e);
            // The argument object comes from the reference pool and goes back only after the
            // handlers have run, because they read its Name and Length.
            ReferencePool::Release(e);
            c.OnNetworkChangeToCarrier.Invoke();
            // The byte count is larger than 32 bits can hold, so a narrowing on the way to Lua
            // would change the printed number.
            c.OnConfirmDownloadInCarrier.Invoke(5000000007, true);
            Download::ResourceGroup group;
            group.Priority = 1;
            // The group event is raised on the resource module and not on the controller. A group
            // with nothing but its priority set reaches the script as completed, "group 1 true".
            module.OnResourceGroupUpdate(group);
        };
        raise();
        // Saves what was seen and empties the table before removing the handlers, so that the next
        // round starts from nothing.
        env.DoString(R"(
            got = table.concat(seen, ';')
            seen = {}
            for name, fn in pairs(handlers) do QVFramework.WDownload['RemoveOn' .. name](fn) end
        )",
                     "remove");
        // One entry for each handler, in the order of the calls in raise and not in the order of
        // registration.
        EXPECT_EQ(
            "update 5 true;completed true -2;resource p1/a.bundle 12;carrier;confirm 5000000007 true;group 1 "
            "true",
            env.Global().Get<std::string>("got"));
        raise();
        env.DoString("got = table.concat(seen, ';')", "after");
        EXPECT_EQ("", env.Global().Get<std::string>("got")) << "every handler was removed";
        // The record's JSON text and the commands.
        env.DoString(R"(
            local d = QVFramework.WDownload
            d.Shutdown()
            ok, message = pcall(d.InitDownload, '', 'game')
        )",
                     "json");
        // pcall turns the error into a false result and a message. The C++ argument error must
        // cross into Lua with the parameter's name intact.
        EXPECT_FALSE(env.Global().Get<bool>("ok"));
        EXPECT_NE(std::string::npos, env.Global().Get<std::string>("message").find("vsnConfigJson"));
        // The script has shut the run down; this frame drops its controller before the next run is
        // prepared.
        p.player.RunFrame(1.0 / 30);
        env.DoString(R"(
            local d = QVFramework.WDownload
            prepared = d.InitDownload('{"vsn":"9.9.9","md5":"abc","cdnUrl":["https://a.example/p"]}', 'game')
            d.SwitchToBackground(3)
            d.PauseDownload()
            paused = tostring(d.GetPauseState())
            d.ResumeDownload()
            d.SetCheckAvailableSpace(function(root) return 5 end)
            local info = d.GetDetailInfo()
            state = info.state
        )",
                     "commands");
        EXPECT_TRUE(env.Global().Get<bool>("prepared"));
        // updaters.last now refers to the updater of the second run, the one prepared from JSON
        // text.
        EXPECT_EQ(3, updaters.last->agentCount);
        EXPECT_EQ("true", env.Global().Get<std::string>("paused"));
        // The run is prepared but no download was started, so the snapshot still shows state 0,
        // even after a pause and a resume.
        EXPECT_EQ(0, env.Global().Get<int>("state"));
        WDownload::Shutdown();
    });
}

}  // namespace
}  // namespace QVFramework
