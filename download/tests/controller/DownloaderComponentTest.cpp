// The update controller on the foundation root, driven frame by frame over content built by qvversion and
// served by the content peer, with the reports read back from the log client's store.
#include "download/controller/DownloaderComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "download/common/ErrorCode.h"
#include "download/facade/WDownload.h"
#include "download/resource/DefaultResourceHelper.h"
#include "download/tests/common/StoredReports.h"
#include "download/tests/resource/BuiltContent.h"
#include "download/tests/resource/ResourceFixture.h"
#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/native/Internet.h"
#include "frame/root/Stagework.h"
#include "frame/tests/FreshProcess.h"
#include "platform/standin/SdkStandIn.h"
#include "tools/contentserver/ContentPeer.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;
using Codes = QVFramework::Download::ErrorCode;

// The same seed gives the same bytes on every run, so the digests and the names the files are
// served under stay the same too.
std::string Bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// The client's side of one run: the layout set up, the controller on the root, the peer serving the content.
struct Client {
    // Declared first and so destroyed last: the report store and the served content lie in this
    // folder and must be closed before it goes.
    testsupport::TempFolder folder;
    std::unique_ptr<test::StoredReports> reports;
    std::unique_ptr<contentserver::ContentPeer> peer;
    engine::Player player;
    // Belongs to the root, not to this struct. NewSession replaces it, so a reference taken before
    // that call must not be used after it.
    DownloaderComponent* controller = nullptr;
    std::string readWrite, readOnly;
    test::BuiltContent built;
    std::vector<int> states;  // the state of every snapshot with stateChanged
    // The result and code of each finished run. NewSession does not clear the list, so the tests
    // that use two sessions see the results of both.
    std::vector<std::pair<bool, int>> completions;
    int quietSnapshots = 0;

    // With `mirror`, a second prefix "q" serves the same folder: two servers to race.
    explicit Client(const std::vector<test::ContentFile>& files,
                    std::vector<contentserver::Fault> faults = {}, bool mirror = false) {
        // This configures the application, so it has to come before the two data paths are read
        // from it.
        reports = std::make_unique<test::StoredReports>(folder.Path());
        readWrite = engine::Application::PersistentDataPath() + "/assetbundles";
        readOnly = engine::Application::StreamingAssetsPath() + "/assetbundles";
        fs::create_directories(readWrite);
        fs::create_directories(readOnly);
        built = test::BuildContent(folder.Path() / "content", files, "1.2.7", readOnly);
        // The file the servers are raced with. It lies in the served folder, so both prefixes
        // offer it when there is a mirror.
        std::ofstream(built.served / "test10k", std::ios::binary) << Bytes(10240, 1);
        contentserver::Options options;
        options.prefixes = {{"p", built.served, 0}};
        if (mirror) options.prefixes.push_back({"q", built.served, 0});
        options.faults = std::move(faults);
        peer = std::make_unique<contentserver::ContentPeer>(std::move(options));
        Stagework::Instance();
        // -1 means no answer yet. The answer comes while frames run, so the wait below drives them
        // until the value is 0 or 1.
        int setUp = -1;
        WDownload::Setup(readWrite, readOnly, readWrite, [&](bool ok) { setUp = ok ? 1 : 0; });
        EXPECT_TRUE(Frames([&] { return setUp >= 0; }));
        Prepare();
    }
    // The controller as the facade prepares it: from the root, made when absent.
    void Prepare() {
        controller = Stagework::Instance()->GetModule<DownloaderComponent>();
        // A fresh controller has no handlers, so they are added on every Prepare, and before
        // InitComponent so that no snapshot is missed. State changes and periodic snapshots are
        // kept apart, because the number of the latter depends on timing and cannot be compared
        // exactly.
        controller->OnDownloadUpdate.Add([this](const DetailInfo& info) {
            if (info.stateChanged)
                states.push_back(info.state);
            else
                ++quietSnapshots;
        });
        controller->OnDownloadCompleted.Add(
            [this](bool ok, int code) { completions.emplace_back(ok, code); });
        QV::WNet::Utility::WNetUtility::RspVsn vsn;
        vsn.vsn = built.remote.version;
        vsn.md5 = built.remote.listMd5;
        vsn.cdnUrl = std::vector<std::string>{peer->BaseUrl("p")};
        // The port is 0 when the peer has no prefix "q"; the version answer then names a single
        // server.
        if (peer->Port("q") != 0) vsn.cdnUrl->push_back(peer->BaseUrl("q"));
        controller->InitComponent(DefaultResourceHelper::OnRoot(), vsn, 4, readWrite, readOnly);
    }
    // As the facade ends a session: the controller and its modules go, and the next one is fresh.
    void NewSession() {
        // The shutdown comes before the release, and one frame runs before the root is asked for a
        // new controller. The folders and preferences stay, so the next session starts on what the
        // last one installed.
        controller->Shutdown();
        Stagework::Instance()->Release<DownloaderComponent>();
        player.RunFrame(1.0 / 30);
        Prepare();
    }
    bool Frames(const std::function<bool()>& done) {
        return test::Until(done, [&] { player.RunFrame(1.0 / 30); });
    }
    bool RunToCompletion() {
        // Counted from the completions already there, so that a call after a retry waits for a new
        // one and does not return at once on the old.
        const size_t before = completions.size();
        const bool done = Frames([&] { return completions.size() > before; });
        if (!done) ADD_FAILURE() << "no completion; states " << testing::PrintToString(states);
        return done;
    }
    // Until the next completion, starting the silence update once the first pack is promoted (18 left
    // again), as the scripts do: files after the first pack wait for it.
    bool RunToCompletionSilently() {
        const size_t before = completions.size();
        // The search for 18 starts at this position, so a promotion from an earlier run does not
        // start the silence update too soon.
        const size_t seen = states.size();
        bool silenced = false;
        const bool done = Frames([&] {
            if (!silenced) {
                const auto promoted = std::find(states.begin() + static_cast<long>(seen), states.end(), 18);
                // An 18 that is the last state means the promotion is still going on. A state
                // after it shows that it was left, and then the silence update is started once.
                if (promoted != states.end() && promoted + 1 != states.end()) {
                    silenced = true;
                    controller->StartSilenceUpdate();
                }
            }
            return completions.size() > before;
        });
        if (!done) ADD_FAILURE() << "no completion; states " << testing::PrintToString(states);
        return done;
    }
    // Requests of that path the peer has logged (it logs each once answered).
    size_t Logged(const std::string& path) const {
        const std::vector<contentserver::LogEntry> log = peer->Log();
        return static_cast<size_t>(
            std::count_if(log.begin(), log.end(), [&](const auto& entry) { return entry.path == path; }));
    }
    std::vector<std::string> InfoTypes() {
        std::vector<std::string> types;
        // Information rows only, so failures do not appear here. The group reports and the plain
        // WDownload messages are left out, which leaves the milestones of the run in their order.
        for (const test::StoredReport& r : reports->Rows(QV::Log::LogSendStrategy::Flexible))
            if (r.type.find("group_update") == std::string::npos && r.type != "WDownload")
                types.push_back(r.type);
        return types;
    }
};

TEST(DownloaderComponentTest, AnEmptyRootIsUpdatedAndPromotedAndASecondRunFindsItCurrent) {
    // The root, the preferences, the clock and the reachability are shared by the whole process,
    // so the body runs in a process of its own and starts with none of them touched.
    QV::test::InFreshProcess([] {
        Client client({{"p0/zero.bundle", Bytes(2000, 2)},
                       {"p1/lua.bundle", Bytes(30000, 3)},
                       {"p2/first.bundle", Bytes(9000, 4)},
                       {"p2/second.bundle", Bytes(700, 5)}});
        ASSERT_FALSE(client.built.remote.listMd5.empty());
        DownloaderComponent& c = *client.controller;
        EXPECT_EQ(DownloadState::Idle, c.State());
        c.StartDownload(false);
        ASSERT_TRUE(client.RunToCompletion());
        EXPECT_EQ((std::vector<std::pair<bool, int>>{{true, 0}}), client.completions);
        // The 18 between the two 5s is the promotion of the first pack: the run leaves the update
        // for it, comes back for what remains, and then ends with 6.
        EXPECT_EQ((std::vector<int>{3, 1, 2, 4, 5, 18, 5, 6}), client.states);
        EXPECT_EQ("1.2.7", engine::Prefs::GetString(ResourceManager::HotUpdateVersionKey));
        // Files are staged in this folder and moved to their places by the promotion, so its
        // absence shows that nothing is left staged.
        EXPECT_FALSE(fs::exists(client.readWrite + "/DownloadCache"));
        for (const char* name : {"p0/zero.bundle", "p1/lua.bundle", "p2/first.bundle", "p2/second.bundle"})
            EXPECT_TRUE(fs::exists(client.readWrite + "/" + name)) << name;
        EXPECT_EQ((std::vector<std::string>{"update_ready", "network_preference", "version_check",
                                            "resource_check", "hotupdate_success"}),
                  client.InfoTypes());
        const std::vector<test::StoredReport> success = client.reports->OfType("hotupdate_success");
        ASSERT_EQ(1u, success.size());
        const std::string& fields = success[0].extra;
        // The time is the first field. Its value varies from run to run, so only its place and
        // that it is not 0 are checked, and the rest is compared as text from total_size on.
        EXPECT_EQ(0u, fields.find("{\"time\":")) << fields;
        EXPECT_EQ(std::string::npos, fields.find("{\"time\":0,")) << "the run's time advances: " << fields;
        // 2000 + 30000 + 9000 + 700 = 41700 bytes in 4 files. The total and the downloaded amount
        // are equal because the root was empty at the start.
        EXPECT_NE(
            std::string::npos,
            fields.find("\"total_size\":41700,\"total_files\":4,\"size\":41700,\"files\":4,"
                        "\"hotupdate_version\":\"1.2.7\",\"repair\":0,\"ip\":\"127.0.0.1\",\"domain\":\"" +
                        client.peer->BaseUrl("p") + "\""))
            << fields;

        // Everything is current now: no list, no check's files, and the run ends as already updated.
        client.states.clear();
        client.NewSession();
        // The log holds the first run's requests too; the loop below starts at this count to see
        // just those of the second run.
        const size_t requests = client.peer->Log().size();
        client.controller->StartDownload(false);
        ASSERT_TRUE(client.RunToCompletion()) << testing::PrintToString(client.states);
        // The first entry is left from the first session. The second run counts as a success
        // although it has a code: -2 is "AlreadyUpdate".
        EXPECT_EQ((std::vector<std::pair<bool, int>>{{true, 0}, {true, -2}}), client.completions);
        EXPECT_EQ((std::vector<int>{3, 1, 4, 7}), client.states);
        for (size_t i = requests; i < client.peer->Log().size(); ++i)
            EXPECT_EQ("/test10k", client.peer->Log()[i].path) << "only the race fetches";
        const std::vector<std::string> types = client.InfoTypes();
        // The first five milestones belong to the first run, as compared above. In the second run
        // the version check is reported before the network preference, and no resource check is
        // reported at all.
        EXPECT_EQ((std::vector<std::string>{"update_ready", "version_check", "network_preference",
                                            "hotupdate_success"}),
                  std::vector<std::string>(types.begin() + 5, types.end()));
    });
}

TEST(DownloaderComponentTest, ARunShowsItsNotificationOnTheSdkWhenItsClassIsThere) {
    QV::test::InFreshProcess([] {
        standin::SdkStandIn standIn;
        // Installed before the client is made, so that the controller finds the notification class
        // on its first use.
        standIn.Install();
        Client client({{"p0/zero.bundle", Bytes(2000, 2)},
                       {"p2/first.bundle", Bytes(9000, 4)},
                       {"p3/later.bundle", Bytes(5000, 6)}});
        client.controller->StartDownload(false);
        // The file in p3 is not part of the first pack and waits for the silence update, which is
        // what makes the notification stop and start again in between.
        ASSERT_TRUE(client.RunToCompletionSilently());
        ASSERT_EQ((std::vector<std::pair<bool, int>>{{true, 0}}), client.completions);
        // Ends the first session before the calls are read: its shutdown gives the last
        // stopDownload in the list.
        client.NewSession();
        std::vector<std::string> shown;
        for (const standin::CallRecord& call : standIn.Calls())
            if (call.target == standin::SdkStandIn::kDownloadManagerClass && call.method != "sendShowMessage")
                shown.push_back(call.method);
        EXPECT_EQ((std::vector<std::string>{"startDownload", "stopDownload", "startDownload", "stopDownload",
                                            "showSuccess", "stopDownload"}),
                  shown)
            << "started, stopped after the first pack, restarted for the rest, succeeded, disposed";
        // This is the second session's controller. The calls were read before, so its own shutdown
        // does not show in them.
        client.controller->Shutdown();
    });
}

TEST(DownloaderComponentTest, MisuseIsLoggedAndChangesNothing) {
    QV::test::InFreshProcess([] {
        Client client({{"p0/zero.bundle", Bytes(2000, 2)}});
        DownloaderComponent& c = *client.controller;
        // Idle: frames send no snapshot.
        for (int i = 0; i < 40; ++i) client.player.RunFrame(1.0 / 30);
        EXPECT_TRUE(client.states.empty());
        EXPECT_EQ(0, client.quietSnapshots);
        // Both calls need a run in a certain state. In Idle they leave an error and do nothing,
        // and the start after them must still work.
        c.DownloadSingleFile("p0/zero.bundle");
        c.ConfirmStartInCarrierNet();
        c.StartDownload(false);
        {
            // Lives just for the second start, so the message it finds cannot come from anything
            // earlier.
            engine::LogCapture log;
            c.StartDownload(false);
            EXPECT_TRUE(log.Contains(engine::LogType::Error, "Already downloading resources"));
        }
        EXPECT_EQ(DownloadState::CheckVersion, c.State()) << "a second start changes nothing";
        ASSERT_TRUE(client.RunToCompletion());
        std::vector<std::string> errors;
        // The state errors are told apart by the word " state " in their text. The message of the
        // refused second start does not have it, so two rows remain.
        for (const test::StoredReport& r : client.reports->Rows(QV::Log::LogSendStrategy::Send))
            if (r.type == "WDownload" && r.name == "Error" && r.extra.find(" state ") != std::string::npos)
                errors.push_back(r.extra);
        EXPECT_EQ(
            (std::vector<std::string>{"Download single file in invalid state Idle",
                                      "Attempt confirm start download with carrier network in state Idle"}),
            errors);
        // Shut down: the modules go, and later calls are ignored.
        c.Shutdown();
        EXPECT_EQ(nullptr, c.Module());
        c.RetryDownload();
        c.ForcePauseDownload();
        EXPECT_EQ(DownloadState::Idle, c.State());
    });
}

TEST(DownloaderComponentTest, AMissingListAndAShortDiskFailTheRunAndTheirRetriesRedoOnlyTheirStep) {
    QV::test::InFreshProcess([] {
        Client client({{"p0/zero.bundle", Bytes(2000, 2)}, {"p2/first.bundle", Bytes(9000, 4)}});
        DownloaderComponent& c = *client.controller;
        // The list is served under its own digest as a file name. Moving it away makes the peer
        // answer 404 for it while the race and the rest of the content still work.
        const fs::path list = client.built.served / client.built.remote.listMd5;
        const fs::path away = client.folder.Path() / "list.away";
        fs::rename(list, away);
        // The two files make 2000 + 9000 = 11000 bytes. Space equal to that plus the margin still
        // fails and one byte more passes, so the free space must be strictly greater than the sum.
        int64_t space = 11000 + WDownload::RedundantSize();  // the update's size plus the margin: too little
        // The function reads the variable by reference, so the later change of space takes effect
        // without setting it again.
        c.SetAvailableSpace([&](const std::string& root) {
            EXPECT_EQ(client.readWrite, root);
            return space;
        });
        const auto listRequests = [&] {
            size_t n = 0;
            for (const auto& entry : client.peer->Log()) n += entry.path == "/" + list.filename().string();
            return n;
        };

        c.StartDownload(false);
        ASSERT_TRUE(client.RunToCompletion());
        EXPECT_EQ(Codes::VersionFileDownloadFailed, client.completions.back().second);
        EXPECT_EQ(DownloadState::Failed, c.State());
        // Compared again after the retry: the count must grow, which shows that the list was
        // really asked for a second time.
        const size_t triedList = listRequests();
        EXPECT_LT(0u, triedList);

        fs::rename(away, list);
        c.RetryDownload();
        // Checked before any frame: the retry enters the step that failed at once, without a new
        // version check or race.
        EXPECT_EQ(DownloadState::UpdateVersion, c.State()) << "the list is fetched again";
        ASSERT_TRUE(client.RunToCompletion());
        EXPECT_EQ(Codes::StorageNotEnough, client.completions.back().second);
        EXPECT_LT(triedList, listRequests());
        // Taken after the list has arrived. From here on the list's path must not appear again,
        // since the space retries begin after that step.
        const size_t requests = client.peer->Log().size();

        // Still too little: the retry fails on the space again, with its code kept.
        c.RetryDownload();
        ASSERT_TRUE(client.RunToCompletion());
        EXPECT_EQ(Codes::StorageNotEnough, client.completions.back().second);
        EXPECT_EQ(Codes::StorageNotEnough, c.ErrorCode());

        space += 1;
        c.RetryDownload();
        ASSERT_TRUE(client.RunToCompletion());
        EXPECT_EQ((std::vector<std::pair<bool, int>>{{false, -5}, {false, 5004}, {false, 5004}, {true, 0}}),
                  client.completions);
        for (size_t i = requests; i < client.peer->Log().size(); ++i)
            EXPECT_NE("/" + list.filename().string(), client.peer->Log()[i].path)
                << "no list after the space retry";
        EXPECT_EQ("1.2.7", engine::Prefs::GetString(ResourceManager::HotUpdateVersionKey));
        // The first run failed on its list and did not get as far as this check. The three retries
        // each reached it: twice with too little space and once with enough.
        EXPECT_EQ(3u, client.reports->OfType("resource_check").size()) << "the space is checked again";
        const std::vector<test::StoredReport> retries = client.reports->OfType("update_retry");
        ASSERT_EQ(3u, retries.size());
        // A retry reports the failure it answers, so the first one carries the list's -5.
        EXPECT_EQ(R"({"step_type":8,"group":0,"error_type":-5,"extra":"","repair":0})", retries[0].extra);
        const std::vector<test::StoredReport> failed = client.reports->OfType("update_fail");
        ASSERT_EQ(3u, failed.size());
        // Failures are stored in order: index 0 is the list and index 1 the first lack of space.
        EXPECT_NE(std::string::npos, failed[1].extra.find(R"("error":5004,)")) << failed[1].extra;
        const std::vector<test::StoredReport> files = client.reports->OfType("hotupdate_fail");
        // A lack of space is not the failure of a file, so the two later failures add no row here.
        ASSERT_EQ(1u, files.size()) << "the list's failure, once";
        EXPECT_EQ(0u, files[0].extra.find(R"({"code":404,"hotupdate_version":"1.2.7","domain":"127.0.0.1")"))
            << files[0].extra;
    });
}

TEST(DownloaderComponentTest,
     TenSecondsOfflineInTheUpdateAreBorneAndSixteenFailItUnlessRetriedBeforeTheFailure) {
    QV::test::InFreshProcess([] {
        const std::string slow = Bytes(600000, 7);  // 12 s at the pace below: still downloading while offline
        // Content files are requested by the digest of their bytes, so the fault is tied to that
        // path and slows this file alone.
        std::vector<contentserver::Fault> faults = {{"", "/" + test::Md5Of(slow), "", -1, {}}};
        faults[0].effect.rateBytesPerSecond = 50000;
        Client client({{"p1/slow.bundle", slow}}, faults);
        DownloaderComponent& c = *client.controller;
        c.StartDownload(false);
        ASSERT_TRUE(client.Frames([&] { return c.State() == DownloadState::Update; }));
        const auto offlineFor = [&](int seconds) {
            engine::Internet::SetReachability(engine::InternetReachability::NotReachable);
            // One frame stands for a second of offline time but takes hardly any real time, so the
            // paced file is still on its way when the loop ends.
            for (int i = 0; i < seconds; ++i) client.player.RunFrame(1.0);
        };
        // Ten seconds pause the download but leave the run in its state; sixteen, further down,
        // fail it.
        offlineFor(10);
        EXPECT_TRUE(c.Paused());
        EXPECT_EQ(DownloadState::Update, c.State());
        engine::Internet::SetReachability(engine::InternetReachability::LocalAreaNetwork);
        // The change of network is noticed in a frame, so one has to run before the pause is
        // checked.
        client.player.RunFrame(1.0 / 30);
        EXPECT_FALSE(c.Paused()) << "back on the local network: resumed";
        EXPECT_TRUE(client.completions.empty());

        offlineFor(16);
        // The state and the code change inside the frame that finds the limit passed, but the work
        // of the Failed state waits for the next frame. The retry below uses that gap.
        EXPECT_EQ(DownloadState::Failed, c.State());
        EXPECT_EQ(Codes::NetworkUnreachable, c.ErrorCode());
        // Before the next frame runs the failure: the retry resumes the download where it stopped.
        engine::Internet::SetReachability(engine::InternetReachability::LocalAreaNetwork);
        c.RetryDownload();
        EXPECT_EQ(DownloadState::Update, c.State());
        EXPECT_FALSE(c.Paused());
        ASSERT_TRUE(client.RunToCompletion());
        // A single success: the failure was withdrawn before it could be reported as a completion.
        EXPECT_EQ((std::vector<std::pair<bool, int>>{{true, 0}}), client.completions);
        // The 8 is the short stay in Failed. The 5 right after it shows that the retry went
        // straight back to the update, with no new race or check.
        EXPECT_EQ((std::vector<int>{3, 1, 2, 4, 5, 8, 5, 18, 5, 6}), client.states);
        // The peer logs a request once its answer is written, which can come after the client has the bytes.
        const std::string path = "/" + test::Md5Of(slow);
        EXPECT_TRUE(client.Frames([&] {
            const auto log = client.peer->Log();
            return std::any_of(log.begin(), log.end(), [&](const auto& entry) { return entry.path == path; });
        })) << "the slow file was never fetched";
    });
}

// A file paced so that the update lasts while the test drives frames.
std::vector<contentserver::Fault> Paced(const std::string& bytes, int64_t rate) {
    std::vector<contentserver::Fault> faults = {{"", "/" + test::Md5Of(bytes), "", -1, {}}};
    faults[0].effect.rateBytesPerSecond = rate;
    return faults;
}

TEST(DownloaderComponentTest, QuietSnapshotsComeAtMostEveryHalfSecondOfUnscaledTime) {
    QV::test::InFreshProcess([] {
        const std::string slow = Bytes(600000, 7);
        // 600000 bytes at 20000 per second take about 30 seconds of real time, far longer than the
        // sixty frames driven below.
        Client client({{"p1/slow.bundle", slow}}, Paced(slow, 20000));
        DownloaderComponent& c = *client.controller;
        std::vector<double> quietAt;
        double now = 0;
        c.OnDownloadUpdate.Add([&](const DetailInfo& info) {
            if (!info.stateChanged) quietAt.push_back(now);
        });
        c.StartDownload(false);
        ASSERT_TRUE(client.Frames([&] { return c.State() == DownloadState::Update; }));
        // Entering the state brings a snapshot of its own at once. It is waited for and then
        // dropped, so that the distances measured are those of the regular ones.
        client.Frames([&] { return !quietAt.empty(); });  // the entry's snapshot, then the spacing starts
        quietAt.clear();
        // The scaled clock runs four times slower; the spacing follows the frames' real time.
        engine::Time::SetTimeScale(0.25);
        // Sixty frames of 0.1 s are 6 s of real frame time but 1.5 s on the scaled clock. A
        // spacing by the scaled clock would give about 3 snapshots; by unscaled time it is close
        // to 12.
        for (int i = 0; i < 60; ++i) {
            now += 0.1;
            client.player.RunFrame(0.1);
        }
        engine::Time::SetTimeScale(1.0);
        ASSERT_EQ(DownloadState::Update, c.State()) << "the paced file is still downloading";
        // Twelve is 6 s divided by 0.5 s. The lower bound leaves room for a snapshot that falls
        // one frame later, since a frame is 0.1 s long.
        ASSERT_GE(quietAt.size(), 9u) << "6 s of frames";
        ASSERT_LE(quietAt.size(), 12u);
        // The times are sums of 0.1, which is not exact in binary, hence the small tolerance.
        for (size_t i = 1; i < quietAt.size(); ++i)
            EXPECT_GE(quietAt[i] - quietAt[i - 1], 0.5 - 1e-6) << "snapshot " << i;
        // The file is still downloading, so the run is stopped here and not waited for.
        c.Shutdown();
    });
}

TEST(DownloaderComponentTest, ARetryAfterTheFailureRacesTheServersAgainAndRetriesTheFailedGroupOnTheWinner) {
    QV::test::InFreshProcess([] {
        const std::string lost = Bytes(3000, 8);
        std::vector<contentserver::Fault> faults = {{"", "/" + test::Md5Of(lost), "", -1, {}}};
        faults[0].effect.status = 404;
        // The last argument adds the mirror, so the race has two servers. The fault names no
        // prefix, and both serve the same folder, so changing the server does not help the lost
        // file.
        Client client({{"p0/zero.bundle", Bytes(2000, 2)}, {"p3/lost.bundle", lost}}, faults, true);
        DownloaderComponent& c = *client.controller;
        c.StartDownload(false);
        // The lost file is in group 3 and is not asked for until the silence update is started.
        ASSERT_TRUE(client.RunToCompletionSilently());
        ASSERT_FALSE(client.completions.back().first);
        ASSERT_EQ(DownloadState::Failed, c.State());
        // The completion arrives before the work of the Failed state is done. Without this frame
        // the retry would be the early kind, which resumes without a race, and the failure would
        // not be reported yet.
        client.player.RunFrame(1.0 / 30);  // the Failed entry has run
        const std::vector<test::StoredReport> files = client.reports->OfType("hotupdate_fail");
        ASSERT_EQ(1u, files.size()) << "one failed file";
        EXPECT_EQ(0u, files[0].extra.find(R"({"code":404,)")) << files[0].extra;

        // With the fault gone the same path is answered normally, so the retry can succeed.
        client.peer->SetFaults({});
        // The first race is in the log as well; the wait below asks for two requests beyond this
        // count.
        const size_t racesBefore = client.Logged("/test10k");
        client.states.clear();
        c.RetryDownload();
        client.player.RunFrame(1.0 / 30);  // the entry starts the race
        // The race's time limit runs on frame time, which frames run flat out would outrun: no frame until
        // both servers have answered a probe.
        EXPECT_TRUE(test::Until([&] { return client.Logged("/test10k") >= racesBefore + 2; }, [] {}))
            << "the servers are raced again";
        ASSERT_TRUE(client.RunToCompletion());
        EXPECT_TRUE(client.completions.back().first);
        // The 1 between the two 11s is the race. The list and the resource check are not repeated,
        // and after the group's retry the run ends with 6.
        EXPECT_EQ((std::vector<int>{11, 1, 11, 6}), client.states)
            << "a new race, then the retry of the group";
        const std::vector<contentserver::LogEntry> log = client.peer->Log();
        EXPECT_NE(log.end(), std::find_if(log.begin(), log.end(),
                                          [&](const auto& entry) {
                                              // The path is also in the log with its earlier 404s,
                                              // so the status is needed to find the request made
                                              // by the retry.
                                              return entry.path == "/" + test::Md5Of(lost) &&
                                                     entry.status == 200;
                                          }))
            << "the failed file is fetched on the retry";
        const std::vector<test::StoredReport> retries = client.reports->OfType("update_retry");
        ASSERT_EQ(1u, retries.size());
        // The group reported is the failed one, 3 for the p3 file, and not the first group of the
        // run.
        EXPECT_EQ(0u, retries[0].extra.find(R"({"step_type":8,"group":3,)")) << retries[0].extra;
        EXPECT_TRUE(fs::exists(client.readWrite + "/p3/lost.bundle"));
        // The group is retried on the race's winner, one of the two servers.
        const std::string winner = c.Module()->UpdatePrefixUri();
        EXPECT_TRUE(winner == client.peer->BaseUrl("p") || winner == client.peer->BaseUrl("q")) << winner;
    });
}

TEST(DownloaderComponentTest, OnCarrierDataTheDownloadWaitsForConsentWhenAHandlerAsksForIt) {
    struct Case {
        const char* what;
        bool handler;
    };
    for (const Case& k : {Case{"with a consent handler", true}, Case{"without one", false}}) {
        SCOPED_TRACE(k.what);
        // The case is captured by value, and each of the two runs in its own process, so neither
        // sees the other's installed files or reachability.
        QV::test::InFreshProcess([k] {
            Client client({{"p1/lua.bundle", Bytes(30000, 3)}, {"p2/first.bundle", Bytes(9000, 4)}});
            DownloaderComponent& c = *client.controller;
            std::vector<std::pair<int64_t, bool>> asked;
            if (k.handler)
                c.OnConfirmDownloadInCarrier.Add(
                    [&](int64_t bytes, bool firstPack) { asked.emplace_back(bytes, firstPack); });
            c.StartDownload(false);
            // The network changes to carrier data once this state is reached, before the frame in
            // which the controller decides whether to ask.
            ASSERT_TRUE(client.Frames([&] { return c.State() == DownloadState::CheckResource; }));
            engine::Internet::SetReachability(engine::InternetReachability::CarrierData);
            if (k.handler) {
                ASSERT_TRUE(client.Frames([&] { return !asked.empty(); }));
                // 30000 + 9000 = 39000 bytes, the whole first pack. The flag says that the
                // question concerns that pack.
                EXPECT_EQ((std::vector<std::pair<int64_t, bool>>{{39000, true}}), asked);
                // Thirty frames are a second of frame time, enough to show that the wait does not
                // run out by itself.
                for (int i = 0; i < 30; ++i) client.player.RunFrame(1.0 / 30);
                EXPECT_EQ(DownloadState::CheckResource, c.State()) << "waits for the consent";
                c.ConfirmStartInCarrierNet();
                // The consent moves the run on within the call, with no frame in between.
                EXPECT_EQ(DownloadState::Update, c.State());
            }
            // Without a handler there is nobody to ask, so the download goes ahead on carrier data
            // and passes through the same states.
            ASSERT_TRUE(client.RunToCompletion());
            EXPECT_EQ((std::vector<std::pair<bool, int>>{{true, 0}}), client.completions);
            EXPECT_EQ((std::vector<int>{3, 1, 2, 4, 5, 18, 5, 6}), client.states);
            engine::Internet::SetReachability(engine::InternetReachability::LocalAreaNetwork);
        });
    }
}

TEST(DownloaderComponentTest, AFailedPromotionFailsTheRunWithMinusSixDuringItAndMinusSevenAtItsEnd) {
    QV::test::InFreshProcess([] {
        const std::string late = Bytes(300000, 9);  // group 3, paced: the run goes on after the first pack
        // The files in p1 and p2 make up the first pack. The p3 file takes about 3 s at its pace
        // and stays out of the first promotion.
        Client client({{"p1/lua.bundle", Bytes(3000, 3)},
                       {"p2/first.bundle", Bytes(9000, 4)},
                       {"p3/late.bundle", late}},
                      Paced(late, 100000));
        DownloaderComponent& c = *client.controller;
        // During the run: the first pack's promotion fails.
        c.Module()->SetPromotion([](const std::function<void(bool)>& done) { done(false); });
        c.StartDownload(false);
        ASSERT_TRUE(client.RunToCompletion());
        EXPECT_EQ((std::pair<bool, int>{false, Codes::MoveFailedDuringRun}), client.completions.back());
        // The run goes from 18 to 8: the failed promotion ends it before the remaining group is
        // started.
        EXPECT_EQ((std::vector<int>{3, 1, 2, 4, 5, 18, 8}), client.states);
        // The failure is reported in the frame after the completion.
        client.player.RunFrame(1.0 / 30);
        EXPECT_EQ(1u, client.reports->OfType("update_fail").size());

        // At the end: a staged file whose place is taken by a folder cannot be promoted.
        c.Module()->SetPromotion({});
        client.states.clear();
        c.RetryDownload();
        // The retry may show itself as 5 or as 11, so either state is accepted as the sign that it
        // is under way.
        ASSERT_TRUE(client.Frames([&] {
            return std::find(client.states.begin(), client.states.end(), 5) != client.states.end() ||
                   std::find(client.states.begin(), client.states.end(), 11) != client.states.end();
        }));
        // The promotion removes the staging folder when it is through. The obstacle must be placed
        // after that, or the first pack's promotion would fail on it and not the last one.
        ASSERT_TRUE(client.Frames([&] { return !fs::exists(client.readWrite + "/DownloadCache"); }))
            << "the first pack was promoted on the retry";
        fs::create_directories(client.readWrite + "/DownloadCache");
        std::ofstream(client.readWrite + "/DownloadCache/blocker.bundle") << "staged";
        fs::create_directories(client.readWrite + "/blocker.bundle");
        // A file inside keeps the folder from being empty, so it cannot be swept away to make room
        // for the staged one.
        std::ofstream(client.readWrite + "/blocker.bundle/keep.txt") << "in the way";
        // Started with the obstacle in place: the p3 file is downloaded now, and the promotion at
        // the end of the run meets the blocker.
        c.StartSilenceUpdate();
        ASSERT_TRUE(client.RunToCompletion());
        EXPECT_EQ((std::pair<bool, int>{false, Codes::MoveFailedAtEnd}), client.completions.back());
        EXPECT_EQ(DownloadState::Success, c.State()) << "the run itself succeeded";
        // One file that cannot be moved does not hold back the others: the late file reached its
        // place all the same.
        EXPECT_TRUE(fs::exists(client.readWrite + "/p3/late.bundle"));

        // Its retry promotes again, and only that.
        fs::remove_all(client.readWrite + "/blocker.bundle");
        // The peer logs a request after answering it, so the late file's entry is waited for.
        // Counted too early, it would look like a download made by the retry.
        ASSERT_TRUE(client.Frames([&] { return client.Logged("/" + test::Md5Of(late)) > 0; }));
        const size_t requests = client.peer->Log().size();
        c.RetryDownload();
        ASSERT_TRUE(client.RunToCompletion());
        EXPECT_EQ((std::pair<bool, int>{true, 0}), client.completions.back());
        EXPECT_EQ(requests, client.peer->Log().size()) << "nothing downloaded again";
        // The name now belongs to the staged file: the folder was deleted above, and the second
        // promotion could move the file there.
        EXPECT_TRUE(fs::exists(client.readWrite + "/blocker.bundle"));
        EXPECT_EQ(3u, client.reports->OfType("update_retry").size() + 1) << "two retries";
    });
}

}  // namespace
}  // namespace QVFramework::Download
