// The resource updater driven as the controller drives the module: files queued by a check, a run, pauses,
// the background update, retries and resets, against the content peer, with real files in the read-write
// root and the notification recorded in the platform service's place.

#include "download/resource/ResourceUpdater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "download/facade/WDownload.h"
#include "download/layout/ResourceComponent.h"
#include "download/lists/LocalVersionListSerializer.h"
#include "download/native/NativeDownloadService.h"
#include "download/resource/DefaultResourceHelper.h"
#include "download/tests/resource/BuiltContent.h"
#include "download/tests/resource/PeerModuleFixture.h"
#include "download/tests/resource/UpdateRoad.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"

namespace QVFramework::Download {
namespace {

using test::PeerModuleFixture;
namespace fs = std::filesystem;

// What the notification was asked to do, in order; "progress C/T" for each progress message.
struct Notifications {
    // Guards ops: Add and both readers take it, so a test may read the log while the module is
    // still adding to it.
    std::mutex mutex;
    std::vector<std::string> ops;
    void Add(std::string op) {
        std::lock_guard lock(mutex);
        ops.push_back(std::move(op));
    }
    // Selects the entries whose text begins with "frozen" (rfind with position 0 matches nowhere
    // but at the start) and returns copies, so the caller holds no reference into the guarded
    // vector.
    std::vector<std::string> Frozen() {
        std::lock_guard lock(mutex);
        std::vector<std::string> frozen;
        for (const std::string& op : ops)
            if (op.rfind("frozen", 0) == 0) frozen.push_back(op);
        return frozen;
    }
    // Leaves out the "progress" and "frozen" entries. How many progress messages arrive depends on
    // how the frames fall, while the remaining calls have a fixed order that tests compare
    // exactly.
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex);
        std::vector<std::string> calls;
        for (const std::string& op : ops)
            if (op.rfind("progress", 0) != 0 && op.rfind("frozen", 0) != 0) calls.push_back(op);
        return calls;
    }
};

// Shares ownership of the log with the fixture, so what was recorded stays readable after the
// module has dropped the service, and a service made later by the factory appends to the same
// sequence.
class RecordingService final : public INativeDownloadService {
  public:
    explicit RecordingService(std::shared_ptr<Notifications> log) : log_(std::move(log)) {}
    // Logged under its own word, "frozen", so the paused display can be told apart from the
    // ordinary progress of SendShowMessage. The third argument is not recorded.
    void SendShowMessageEngineThread(int64_t current, int64_t total, int64_t) override {
        log_->Add("frozen " + std::to_string(current) + "/" + std::to_string(total));
    }
    void SendShowMessage(int64_t current, int64_t total, int64_t) override {
        log_->Add("progress " + std::to_string(current) + "/" + std::to_string(total));
    }
    void StartDownload() override { log_->Add("start"); }
    void StopDownload() override { log_->Add("stop"); }
    void ShowSuccess() override { log_->Add("success"); }
    void ShowFailed() override { log_->Add("failed"); }
    void Dispose() override { log_->Add("dispose"); }

  private:
    std::shared_ptr<Notifications> log_;
};

// One downloadable file. The priority is also the number of the group that the file belongs to,
// which is how the tests compute the totals they expect for a group.
struct File {
    std::string name;
    int priority;
    std::string bytes;
};

// The same size and seed give the same bytes on each run, so MD5s and served paths are repeatable.
// Tests give their files different seeds because the peer names content by MD5, and two equal
// files would share one path.
std::string Bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// Keeps what the callbacks report in plain vectors, which the tests read between frames. A typical
// test fills files, calls Start, then Run, then pumps frames until the event it needs has been
// recorded.
class ResourceUpdaterTest : public PeerModuleFixture {
  protected:
    // The factory is installed before a test can start the module, and its lambda holds the log
    // itself instead of the fixture, so it does not depend on the fixture's lifetime.
    void SetUp() override {
        PeerModuleFixture::SetUp();
        NativeDownloadService::SetFactory(
            [log = notifications](int) { return std::make_unique<RecordingService>(log); });
    }
    // Shuts the module down while the recording factory is still in place, then undoes the
    // process-wide settings. The range switch is cleared here because a test that sets it would
    // otherwise change how later tests download. module_ can be null when a test has already
    // released it.
    void TearDown() override {
        if (module_) module_->Shutdown();
        NativeDownloadService::SetFactory({});
        WDownload::SetForceDisableRangeDownload(false);
        PeerModuleFixture::TearDown();
    }

    // Mirrors where the module is told to put a file: up to FirstPackPriority under DownloadCache,
    // where it waits for promotion, and above it straight into the read-write root. For example,
    // one/a.bundle with priority 1 goes to DownloadCache/one/a.bundle, and three/e.bundle with
    // priority 3 goes to three/e.bundle.
    std::string Target(const File& f) const {
        return f.priority <= ResourceManager::FirstPackPriority ? readWrite + "/DownloadCache/" + f.name
                                                                : readWrite + "/" + f.name;
    }
    // Serves each file under its MD5 on every prefix and starts the module on `servers`.
    void Start(const std::vector<std::string>& servers, const std::string& faults = "[]", int agents = 3) {
        // The three prefixes carry the same content whatever `servers` holds, so a test can switch
        // to another server without serving anything more.
        for (const File& f : files)
            for (const char* prefix : {"p", "q", "r"}) Serve(prefix, test::Md5Of(f.bytes), f.bytes);
        StartPeer(faults);
        StartModule(servers, agents);
        // Stands in for the real promotion: it notes the call and reports success at once without
        // moving a file. First-pack files therefore stay under DownloadCache, which is where
        // Target looks for them after a run.
        module_->SetPromotion([this](std::function<void(bool)> done) {
            events.push_back("promote");
            done(true);
        });
        // A group that ends badly is logged as "group 1 !", so a test comparing with "group 1"
        // also proves that the group succeeded.
        module_->AddGroupResourceUpdateCompleted([this](int group, bool ok) {
            events.push_back("group " + std::to_string(group) + (ok ? "" : " !"));
        });
        // Gives "all done 3" or "all failed 1", the number being the group the event carries.
        // Ended() looks for the "all" prefix, so no other event may be logged with text that
        // starts that way.
        module_->AddResourceUpdateAllComplete(
            [this](ResourceManager&, const ResourceUpdateAllCompleteEventArgs& e) {
                events.push_back(std::string("all ") + (e.Failure() ? "failed " : "done ") +
                                 std::to_string(e.Group()));
            });
        // The two vectors grow together, one entry for each failed attempt and not for each failed
        // file: a file that fails, is retried three times and fails each time leaves four entries.
        module_->AddResourceUpdateFailure([this](ResourceManager&, const ResourceUpdateFailureEventArgs& e) {
            failures.push_back(e.ErrorCode());
            messages.push_back(e.ErrorMessage());
        });
    }
    // Queues the files as a check would, then starts the run.
    void Run(const std::vector<File>& queued, std::string listMd5Override = "") {
        IResourceUpdater& updater = *module_->Updater();
        for (const File& f : queued) {
            // With an override, the entry promises an MD5 that the served bytes do not have, which
            // is how a test makes the hash check fail on an intact download.
            const std::string md5 = listMd5Override.empty() ? test::Md5Of(f.bytes) : listMd5Override;
            const auto size = static_cast<int32_t>(f.bytes.size());
            // Length and MD5 are passed twice with the same values, which marks the entry as not
            // compressed. Lengths that differ, such as 3001 and 3000, make the updater refuse the
            // file.
            updater.AddResourceUpdate(ResourceName(f.name, f.priority), size, md5, size, md5, Target(f));
        }
        // With false the lists on disk are left as they are; with true this call would rewrite
        // them before the run begins. It has to come after the files are queued and before
        // UpdateResources.
        updater.CheckResourceComplete(false);
        module_->UpdateResources("1", "list-md5", 0, 0, nullptr);
    }
    // True after success and after failure alike, so a test that waits for it must still look at
    // the event text to learn which of the two happened.
    bool Ended() const {
        return std::any_of(events.begin(), events.end(),
                           [](const std::string& e) { return e.rfind("all", 0) == 0; });
    }
    bool RunToEnd() {
        return FramesUntil([this] { return Ended(); }, 0.016f);
    }
    // Parses the list from disk instead of asking the module, so a test sees what a restarted
    // client would find.
    LocalVersionList InstalledList() const {
        std::istringstream stream(Read(readWrite + "/AssetBundle.json"));
        return LocalVersionListSerializer().Deserialize(stream);
    }
    RecordInfo Record() const {
        return QVUtility::Json::ToObjectBeta<RecordInfo>(Read(readWrite + "/RecordInfo.dat"));
    }
    // Collects the extra text of the "WDownload" reports with this name, in the order they were
    // reported. An empty result means that nothing was reported under it.
    std::vector<std::string> Infos(const std::string& name) {
        std::vector<std::string> found;
        for (const auto& row : reports->OfType("WDownload"))
            if (row.name == name) found.push_back(row.extra);
        return found;
    }

    std::vector<File> files;
    std::vector<std::string> events;
    std::vector<int> failures;
    std::vector<std::string> messages;
    std::shared_ptr<Notifications> notifications = std::make_shared<Notifications>();
};

TEST_F(ResourceUpdaterTest, ARunInstallsEveryGroupInOrderAndTheListsFollow) {
    files = {{"zero/a.bundle", 0, Bytes(3000, 1)},  {"one/b.bundle", 1, Bytes(6 << 20, 2)},
             {"one/c.bundle", 1, Bytes(70000, 3)},  {"two/d.bundle", 2, Bytes(5000, 4)},
             {"three/e.bundle", 3, Bytes(9000, 5)}, {"four/f.bundle", 4, Bytes(100, 6)}};
    Start({"p"});
    module_->SetInternalResourceVersion("2.0");
    Run(files);
    // Four events are the two first-pack groups, the promotion and group 2. Waiting for Ended()
    // here would not return, since groups 3 and 4 do not start until StartSilenceUpdate.
    ASSERT_TRUE(FramesUntil([this] { return events.size() >= 4; }, 0.016f));
    EXPECT_EQ((std::vector<std::string>{"group 0", "group 1", "promote", "group 2"}), events)
        << "groups 0 to 2 in order; group 3 waits for the background update";
    EXPECT_FALSE(fs::exists(readWrite + "/three/e.bundle"));
    module_->StartSilenceUpdate();
    ASSERT_TRUE(RunToEnd());
    // The four events from before, then group 3, group 4 and the closing "all done".
    ASSERT_EQ(7u, events.size());
    EXPECT_EQ((std::vector<std::string>{"group 0", "group 1", "promote", "group 2", "group 3", "group 4"}),
              std::vector<std::string>(events.begin(), events.begin() + 6));
    EXPECT_EQ(0u, events.back().rfind("all done ", 0)) << events.back();

    LocalVersionList list = InstalledList();
    EXPECT_EQ("2.0", list.version);
    ASSERT_EQ(files.size(), list.manifiest.size());
    for (const File& f : files) {
        EXPECT_EQ(test::Md5Of(f.bytes), test::Md5Of(Read(Target(f)))) << f.name;
        EXPECT_FALSE(fs::exists(Target(f) + ".download")) << f.name;
        const auto entry = std::find_if(list.manifiest.begin(), list.manifiest.end(),
                                        [&](const Resource& r) { return std::string(r.path) == f.name; });
        ASSERT_NE(list.manifiest.end(), entry) << f.name;
        EXPECT_EQ(test::Md5Of(f.bytes), std::string(entry->md5));
        EXPECT_EQ(static_cast<int32_t>(f.bytes.size()), entry->size);
        // The installed list does not carry the priority over: files queued with 0 to 4 all read
        // back as 0.
        EXPECT_EQ(0, entry->priority);
    }
    const RecordInfo record = Record();
    EXPECT_EQ("list-md5", record.versionMD5.value_or(""));
    EXPECT_EQ(static_cast<int32_t>(files.size()), record.downloadedCount);
    for (int group : {0, 1, 2, 3, 4}) {
        GroupRecordInfo expected;
        // Adds up what the record should hold for this group. Group 1 has two files, 6291456 +
        // 70000 = 6361456 bytes, the same total that the group reports below must show.
        for (const File& f : files)
            if (f.priority == group)
                expected = {expected.downloadedCount + 1,
                            expected.downloadedLength + static_cast<int64_t>(f.bytes.size())};
        EXPECT_EQ(expected, record.groupRecordInfos.at(group)) << group;
    }
    EXPECT_FALSE(fs::exists(readWrite + "/AssetBundle.json.tmp"));
    EXPECT_FALSE(fs::exists(readWrite + "/RecordInfo.dat.tmp"));
    EXPECT_EQ((std::vector<std::string>{"start", "stop", "start", "success", "dispose"}),
              notifications->Calls());
    EXPECT_EQ(static_cast<int32_t>(files.size()), module_->DownloadRecorder().CurrentFileCount());

    // The sliced file came in ranges, the others whole.
    int ranged = 0;
    // Counts the requests for the 6 MiB file that carried a range. It is fetched as two slices, so
    // two are expected; a whole-file request would add nothing to the count.
    for (const auto& entry : peer_->Log())
        if (entry.path == "/" + test::Md5Of(files[1].bytes)) ranged += entry.range.empty() ? 0 : 1;
    EXPECT_EQ(2, ranged);
    // Here group 1 is the first report, while among the success reports it is the second, because
    // those begin with group 0. The indexes below differ for that reason.
    const auto starts = reports->OfType("group_update_start");
    ASSERT_EQ(3u, starts.size());
    EXPECT_EQ(R"({"total_size":6361456,"total_files":2,"group":1,"new_version":"2.0","repair":0})",
              starts[0].extra);
    const auto successes = reports->OfType("group_update_success");
    ASSERT_EQ(5u, successes.size());
    EXPECT_NE(std::string::npos, successes[1].extra.find(R"("total_size":6361456,"total_files":2,"group":1,)"
                                                         R"("group_type":1,"domain":"","resolve_time":0})"))
        << successes[1].extra;
}

TEST_F(ResourceUpdaterTest, AFailedCheckLeavesTheInstalledFileAndRemovesOnlyThePartial) {
    struct Case {
        const char* what;
        std::string listMd5;  // "" : the file's own
        std::string faults;
        int code;
        std::string message;
    };
    const std::string bytes = Bytes(4000, 7);
    const std::string md5 = test::Md5Of(bytes);
    std::string upper;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char c : md5) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // The hash case shows that MD5 texts are compared with regard to case: the bytes are right,
    // but the computed digest is lower case. The short body, 4000 - 10 = 3990 bytes, would fail
    // the hash as well, so getting 5001 shows that the length is checked first.
    const std::vector<Case> cases = {
        {"an upper-case list MD5", upper, "[]", 5002,
         "Resource hash code error, need '" + upper + "', downloaded '" + md5 + "'."},
        {"a short body", "", R"([{"truncateBytes": 10}])", 5001,
         "Resource compressed length error, need '4000', downloaded '3990'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files = {{"one/a.bundle", 1, bytes}};
        // The servers name files by the list's MD5 text.
        if (!c.listMd5.empty()) Serve("p", c.listMd5, bytes);
        Start({"p"}, c.faults);
        // Puts an earlier file at the very path the download is meant for, so the test can tell
        // whether a failed check touched it.
        Stage("one/a.bundle", "old");
        Run(files, c.listMd5);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(std::vector<int>(4, c.code), failures) << "three retries, failing for good at the fourth";
        EXPECT_EQ(c.message, messages.back());
        EXPECT_EQ("all failed 1", events.back());
        EXPECT_EQ("old", Read(readWrite + "/DownloadCache/one/a.bundle"));
        EXPECT_FALSE(fs::exists(readWrite + "/DownloadCache/one/a.bundle.download"));
        // Looks at the last report because that is the one written when the run gave up.
        const auto failed = reports->OfType("group_update_fail");
        ASSERT_FALSE(failed.empty());
        EXPECT_NE(std::string::npos, failed.back().extra.find(R"("step_type":5,"error_type":)" +
                                                              std::to_string(c.code) + R"(,"extra":"")"))
            << failed.back().extra;
        EXPECT_TRUE(module_->Paused());
        // Released from the user downwards: the module, then the manager it downloads through,
        // then the peer. The recorded vectors must be emptied too, otherwise Ended() would find
        // the previous case's "all failed 1" and RunToEnd would return before the next run had
        // done anything.
        module_.reset();
        manager_->Shutdown();
        manager_.reset();
        peer_.reset();
        events.clear();
        failures.clear();
        messages.clear();
    }
}

TEST_F(ResourceUpdaterTest, ACompressedEntryFailsEveryAttemptWith5000) {
    files = {{"three/a.bundle", 3, Bytes(3000, 8)}};
    Start({"p"});
    const std::string md5 = test::Md5Of(files[0].bytes);
    // Queued by hand because Run always passes equal lengths. The differing 3001 and 3000 are what
    // make this a compressed entry; the served bytes themselves are intact.
    module_->Updater()->AddResourceUpdate(ResourceName(files[0].name, 3), 3001, md5, 3000, md5,
                                          Target(files[0]));
    module_->Updater()->CheckResourceComplete(false);
    module_->UpdateResources("1", "m", 0, 0, nullptr);
    module_->StartSilenceUpdate();
    ASSERT_TRUE(RunToEnd());
    // The refusal is treated like other failures, so it uses up the three retries: one first
    // attempt and three more give four times 5000.
    EXPECT_EQ(std::vector<int>(4, 5000), failures);
    EXPECT_NE(std::string::npos, messages.back().find("no support for compressed assets bundle now"));
    EXPECT_FALSE(fs::exists(Target(files[0])));
}

TEST_F(ResourceUpdaterTest, ASlicedFileThatFailedItsCheckRefetchesEverySliceAndPasses) {
    files = {{"three/big.bundle", 3, Bytes(6 << 20, 9)}};
    // The fault is spent after one request, so one slice of the first round is damaged and the
    // second round is served intact. The joined file then fails its MD5 once and passes the next
    // time.
    Start({"p"}, R"([{"corrupt": true, "count": 1}])");
    Run(files);
    module_->StartSilenceUpdate();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(std::vector<int>{5002}, failures);
    EXPECT_EQ("all done 3", events.back());
    EXPECT_EQ(test::Md5Of(files[0].bytes), test::Md5Of(Read(Target(files[0]))));
    std::vector<std::string> ranges;
    for (const auto& entry : peer_->Log()) ranges.push_back(entry.range);
    // Slices may reach the peer in either order. After sorting, equal ranges stand side by side,
    // so two rounds of two slices must give two equal pairs. A retry that resumed from kept bytes
    // would ask for a different range and break a pair.
    std::sort(ranges.begin(), ranges.end());
    ASSERT_EQ(4u, ranges.size()) << "two slices, twice";
    EXPECT_EQ(ranges[0], ranges[1]) << "the second round starts where the first did";
    EXPECT_EQ(ranges[2], ranges[3]);
}

TEST_F(ResourceUpdaterTest, RetriesMoveToTheNextServerOnAStallAndFetchWholeAfterA416) {
    files = {{"three/a.bundle", 3, Bytes(3000, 10)}, {"three/b.bundle", 3, Bytes(3000, 11)}};
    Start({"p", "q", "r"}, R"([{"prefix": "r", "stallAfterBytes": 0, "count": 1}])");
    // The run starts on r, the last of the three servers, so the move to the next one has to wrap
    // round to p.
    module_->SetUpdatePrefixUri(Url("r"));
    // One agent keeps the second file waiting until the first request has stalled. With more
    // agents it could be sent to r as well, and the order of prefixes below would not be fixed.
    module_->UpdateAgentCount(1);
    Run(files);
    module_->StartSilenceUpdate();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(std::vector<int>{1001}, failures);
    std::vector<std::string> prefixes;
    for (const auto& entry : peer_->Log()) prefixes.push_back(entry.prefix);
    EXPECT_EQ((std::vector<std::string>{"r", "p", "p"}), prefixes) << "the retry and every later file use p";
    EXPECT_EQ("all done 3", events.back());
}

TEST_F(ResourceUpdaterTest, AServerRefusingRangesGetsEveryFileWhole) {
    files = {{"three/big.bundle", 3, Bytes(6 << 20, 12)}};
    Start({"p"}, R"([{"rangeNotSatisfiable": true}])");
    Run(files);
    module_->StartSilenceUpdate();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ("all done 3", events.back());
    EXPECT_EQ(test::Md5Of(files[0].bytes), test::Md5Of(Read(Target(files[0]))));
    EXPECT_FALSE(failures.empty());
    // The first failure must be the refused range itself. Later entries are not checked, since how
    // many there are is not what this test is about.
    EXPECT_EQ(416, failures.front());
    const std::string uri = Url("p") + "/" + test::Md5Of(files[0].bytes);
    const auto infos = Infos("OnDownloadFailure");
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ("Server not support range download,download url is " + uri + " path is " + Target(files[0]),
              infos.front());
    bool whole = false;
    // Looks for at least one request without a range that was answered with 200, which is the
    // proof that the file came whole after the refusals.
    for (const auto& entry : peer_->Log()) whole = whole || (entry.range.empty() && entry.status == 200);
    EXPECT_TRUE(whole);
}

TEST_F(ResourceUpdaterTest, ForcedWholeDownloadsSendNoRange) {
    // Set before the module starts and switched off again in TearDown. The 6 MiB size matters,
    // because a small file would be fetched whole anyway and prove nothing.
    WDownload::SetForceDisableRangeDownload(true);
    files = {{"three/big.bundle", 3, Bytes(6 << 20, 13)}};
    Start({"p"});
    Run(files);
    module_->StartSilenceUpdate();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(test::Md5Of(files[0].bytes), test::Md5Of(Read(Target(files[0]))));
    for (const auto& entry : peer_->Log()) EXPECT_EQ("", entry.range);
    EXPECT_EQ(std::vector<std::string>{"User force disabled big file range download"},
              Infos("UpdateResources"));
}

TEST_F(ResourceUpdaterTest, AFileFailingForGoodWhileItsGroupWaitsGivesUpAtOnceAndTheRetryFinishes) {
    files = {{"one/a.bundle", 1, Bytes(3000, 14)},
             {"one/b.bundle", 1, Bytes(3000, 15)},
             {"one/c.bundle", 1, Bytes(3000, 16)}};
    const std::string bad = "/" + test::Md5Of(files[0].bytes);
    // The first fault applies to the bad file; the second delays the others by 300 ms, so they are
    // still in flight when that file fails.
    Start({"p"}, R"([{"path": ")" + bad + R"(", "status": 500}, {"latencyMs": 300}])");
    // Without retries the first 500 is final, so the give-up comes while the rest of the group is
    // still downloading.
    module_->Updater()->SetUpdateRetryCount(0);
    Run(files);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ("all failed 1", events.back());
    // Giving up must also take its downloads out of the manager. Frames are pumped until no task
    // waits and no agent works, because this need not be complete in the frame that reported the
    // end.
    EXPECT_TRUE(FramesUntil([this] {
        return manager_->WaitingTaskCount() + manager_->WorkingAgentCount() == 0;
    })) << "the other downloads are gone";
    EXPECT_EQ((std::vector<std::string>{"start", "failed"}), notifications->Calls());

    // The server heals: every unverified file is queued again and the group is announced.
    peer_->SetFaults({});
    events.clear();
    module_->RetryDownload(1, false, "");
    // Waits for the promotion and not for Ended(), because it follows once the first-pack groups
    // are complete, which is what this retry has to achieve.
    ASSERT_TRUE(
        FramesUntil([this] { return std::count(events.begin(), events.end(), "promote") == 1; }, 0.016f));
    EXPECT_EQ("group 1", events.front());
    for (const File& f : files) EXPECT_EQ(test::Md5Of(f.bytes), test::Md5Of(Read(Target(f))));
}

TEST_F(ResourceUpdaterTest, ARetryOnANewServerFetchesEveryRemainingFileThere) {
    files = {{"one/a.bundle", 1, Bytes(3000, 24)}, {"one/b.bundle", 1, Bytes(3000, 25)}};
    Start({"p", "q"}, R"([{"prefix": "p", "status": 500}])", 16);
    module_->Updater()->SetUpdateRetryCount(0);
    Run(files);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ("all failed 1", events.back());
    // Marks where the log stood before the retry, so the search below skips the requests that were
    // answered during the failed run.
    const size_t before = peer_->Log().size();

    // The worker keeps ticking while the main thread names the new server.
    events.clear();
    module_->RetryDownload(1, false, Url("q"));
    ASSERT_TRUE(
        FramesUntil([this] { return std::count(events.begin(), events.end(), "promote") == 1; }, 0.016f));
    // The old server answers 500 to everything and no retry is left, so one request sent there after the
    // retry would fail its file for good and the run would not promote. The peer logs a request dropped at
    // the give-up when it sees the drop, which can come after the retry, so the log is searched by file.
    const auto log = peer_->Log();
    ASSERT_LT(before, log.size());
    for (const File& f : files) {
        EXPECT_EQ(test::Md5Of(f.bytes), test::Md5Of(Read(Target(f))));
        const std::string path = "/" + test::Md5Of(f.bytes);
        EXPECT_TRUE(std::any_of(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(),
                                [&](const auto& entry) { return entry.prefix == "q" && entry.path == path; }))
            << f.name << " was not fetched from the new server";
    }
}

TEST_F(ResourceUpdaterTest, TheLastFileOfAGroupFailingLetsTheRunGoOnUntilTheNextGroupCompletes) {
    files = {{"one/a.bundle", 1, Bytes(3000, 17)}, {"two/b.bundle", 2, Bytes(3000, 18)}};
    const std::string bad = "/" + test::Md5Of(files[0].bytes);
    const std::string slow = "/" + test::Md5Of(files[1].bytes);
    // The 500 ms delay on the second file makes sure that group 1 has already failed while group 2
    // is still downloading.
    Start({"p"},
          R"([{"path": ")" + bad + R"(", "status": 500}, {"path": ")" + slow + R"(", "latencyMs": 500}])");
    module_->Updater()->SetUpdateRetryCount(0);
    Run(files);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ("all failed 2", events.back()) << "given up when group 2 completed";
    const auto failed = reports->OfType("group_update_fail");
    // There is a single failure report although two groups took part: group 2 itself completes,
    // and its file is installed even though the run as a whole ends as failed.
    ASSERT_EQ(1u, failed.size());
    EXPECT_NE(std::string::npos, failed[0].extra.find(R"("error_type":1000)")) << failed[0].extra;
    EXPECT_EQ(test::Md5Of(files[1].bytes), test::Md5Of(Read(Target(files[1]))));
}

TEST_F(ResourceUpdaterTest, AFailedListWriteKeepsTheOldListsAndTheNextWriteHoldsTheBatch) {
    // The first file alone is over 1 MiB (1100000 against 1048576 bytes), so verifying it triggers
    // a list write. The second, held back by 400 ms, leaves time to look at the disk between the
    // two writes.
    files = {{"three/a.bundle", 3, Bytes(1100000, 19)}, {"three/b.bundle", 3, Bytes(1000, 20)}};
    Install("AssetBundle.json", "old list");
    Install("RecordInfo.dat", "old record");
    const std::string slow = "/" + test::Md5Of(files[1].bytes);
    Start({"p"}, R"([{"path": ")" + slow + R"(", "latencyMs": 400}])");
    // The hook for failing writes belongs to ResourceUpdater and is not reached through the
    // interface that Updater() returns, hence the cast.
    auto* updater = dynamic_cast<ResourceUpdater*>(module_->Updater());
    ASSERT_NE(nullptr, updater);
    // Makes exactly the first write fail. The old lists must then survive unchanged with no .tmp
    // file left beside them, and the write at the end of the run succeeds.
    updater->FailNextListWritesForTest(1);
    Run(files);
    module_->StartSilenceUpdate();
    ASSERT_TRUE(
        FramesUntil([this] { return module_->DownloadRecorder().SuccessLength() >= 1100000; }, 0.016f));
    EXPECT_EQ("old list", Read(readWrite + "/AssetBundle.json"));
    EXPECT_EQ("old record", Read(readWrite + "/RecordInfo.dat"));
    EXPECT_FALSE(fs::exists(readWrite + "/AssetBundle.json.tmp"));
    EXPECT_FALSE(fs::exists(readWrite + "/RecordInfo.dat.tmp"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(2u, InstalledList().manifiest.size()) << "the lost batch is in the next write";
    EXPECT_EQ(2, Record().downloadedCount);
}

TEST_F(ResourceUpdaterTest, ResetWritesAPendingBatchAtOnce) {
    files = {{"three/a.bundle", 3, Bytes(1000, 21)}, {"three/b.bundle", 3, Bytes(1000, 22)}};
    const std::string stalled = "/" + test::Md5Of(files[1].bytes);
    // The second file stalls before its first byte, so the run cannot end and the 1000 bytes
    // already verified stay in a batch that has not been written.
    Start({"p"}, R"([{"path": ")" + stalled + R"(", "stallAfterBytes": 0}])");
    Run(files);
    module_->StartSilenceUpdate();
    ASSERT_TRUE(FramesUntil([this] { return module_->DownloadRecorder().SuccessLength() >= 1000; }, 0.016f));
    EXPECT_FALSE(fs::exists(readWrite + "/AssetBundle.json"))
        << "below 1 MiB with a file waiting: no write yet";
    const auto before = std::chrono::steady_clock::now();
    module_->Reset();
    // A generous limit whose purpose is to show that Reset does not sit waiting for the stalled
    // download.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // One entry, because the stalled file was not verified and must not appear in the list.
    ASSERT_EQ(1u, InstalledList().manifiest.size());
    EXPECT_EQ("three/a.bundle", std::string(InstalledList().manifiest[0].path));
}

TEST_F(ResourceUpdaterTest, CheckCompleteRewritesTheListFromTheCurrentEntries) {
    Start({"p"});
    // The tables have to be created before ReadWriteResourceInfos is used. Nothing is queued in
    // this test, so the entry placed there is the sole source of the rewritten list.
    module_->CreateResourceTables(2);
    module_->ReadWriteResourceInfos()->emplace(ResourceName("x/kept.bundle", 1),
                                               ReadWriteResourceInfo(12, "ab"));
    module_->SetInternalResourceVersion("7.1");
    module_->Updater()->CheckResourceComplete(true);
    const LocalVersionList list = InstalledList();
    EXPECT_EQ("7.1", list.version);
    ASSERT_EQ(1u, list.manifiest.size());
    EXPECT_EQ("x/kept.bundle", std::string(list.manifiest[0].path));
    EXPECT_EQ(12, list.manifiest[0].size);
    // No file was downloaded, yet the record is written as well and reads back equal to a default
    // one.
    EXPECT_EQ(RecordInfo{}, Record());
}

TEST_F(ResourceUpdaterTest, PausedNothingIsDispatchedAndTheFrozenProgressIsShown) {
    files = {{"one/a.bundle", 1, Bytes(3000, 23)}};
    Start({"p"});
    // Paused before the run exists, which records no frozen progress. That is why Frozen() is
    // still empty after the frames below, while the run has already called "start".
    module_->PauseUpdateResources(true);
    Run(files);
    // Fifty frames of 0.016 s are 0.8 s of module time in which an unpaused run would have sent
    // its request.
    for (int i = 0; i < 50; ++i) Frame(0.016f);
    EXPECT_TRUE(peer_->Log().empty());
    EXPECT_EQ((std::vector<std::string>{"start"}), notifications->Calls());
    EXPECT_TRUE(notifications->Frozen().empty());
    // Resuming and pausing again with no frame in between gives the run no chance to dispatch, so
    // the frozen message is the effect of the second pause alone.
    module_->PauseUpdateResources(false);
    module_->PauseUpdateResources(true);
    EXPECT_EQ((std::vector<std::string>{"frozen 0/0"}), notifications->Frozen());
    module_->PauseUpdateResources(false);
    // The two events are "group 1" and the promotion, since the one file is in the first pack.
    ASSERT_TRUE(FramesUntil([this] { return events.size() >= 2; }, 0.016f));
    EXPECT_EQ(test::Md5Of(files[0].bytes), test::Md5Of(Read(Target(files[0]))));
}

TEST_F(ResourceUpdaterTest, ManyAgentsWithPausesAtRandomFramesLoseNoEvent) {
    // Sizes rise from 2000 to 7723 bytes, so the files finish at different moments and the pauses
    // fall at varied points of the downloads.
    for (int i = 0; i < 60; ++i)
        files.push_back({"three/f" + std::to_string(i) + ".bundle", 3, Bytes(2000 + 97 * i, 100 + i)});
    Start({"p"}, R"([{"rateBytesPerSecond": 1000000}])", 16);
    std::vector<std::string> succeeded;
    module_->AddResourceUpdateSuccess(
        [&](ResourceManager&, const ResourceUpdateSuccessEventArgs& e) { succeeded.push_back(e.Name()); });
    Run(files);
    module_->StartSilenceUpdate();
    // Twenty pauses and resumes at seeded random frames, then the run is left to finish.
    std::mt19937 random(42);
    bool paused = false;
    int toggles = 0;
    // The condition also drives the test: it is evaluated as the frames go by, and each evaluation
    // may toggle the pause, with a chance of one in fifteen, until twenty toggles are used up.
    ASSERT_TRUE(FramesUntil(
        [&] {
            if (toggles < 20 && random() % 15 == 0) {
                module_->PauseUpdateResources(paused = !paused);
                ++toggles;
            }
            // Files already in flight can finish the run during a pause, so the module is resumed
            // here in that case too. The wait then ends with the module running, as the next line
            // demands.
            if (paused && (toggles >= 20 || Ended())) module_->PauseUpdateResources(paused = false);
            return Ended() && !paused;
        },
        0.016f));
    EXPECT_EQ("all done 3", events.back());
    // With 16 agents the order of completion varies, so both lists are sorted. Comparing them as
    // vectors instead of sets means that a file reported twice fails the test just as a lost one
    // does.
    std::sort(succeeded.begin(), succeeded.end());
    std::vector<std::string> expected;
    for (const File& f : files) expected.push_back(f.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, succeeded) << "each file verified exactly once";
    EXPECT_EQ(files.size(), InstalledList().manifiest.size());
}

TEST_F(ResourceUpdaterTest, FiveFilesFailingForGoodInARowGiveUpAtTheFifth) {
    // Each file is the only one of its group, so each failure closes a group while others still wait.
    for (int priority = 3; priority <= 8; ++priority)
        files.push_back({"g/" + std::to_string(priority) + ".bundle", priority, Bytes(500, 30 + priority)});
    Start({"p"}, R"([{"status": 500}])");
    module_->Updater()->SetUpdateRetryCount(0);
    // One agent makes the files fail one after another in group order, which the exact count and
    // the final group number depend on.
    module_->UpdateAgentCount(1);
    Run(files);
    module_->StartSilenceUpdate();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(std::vector<int>(5, 500), failures);
    EXPECT_EQ("all failed 7", events.back());
}

TEST_F(ResourceUpdaterTest, TheFullCheckOverBuiltContentFeedsTheUpdaterAndASecondRunFetchesNothing) {
    // Groups 0 to 4 as the content build names them; a sliced first-pack file; two files shipped as they
    // are; one installed earlier and current, one installed earlier and stale.
    std::vector<test::ContentFile> content = {
        {"p0/zero.bundle", Bytes(2000, 40)},         {"p1/lua.bundle", Bytes(30000, 41)},
        {"p1/shipped.bundle", Bytes(700, 42), true}, {"p2/big.bundle", Bytes(6 << 20, 43)},
        {"p2/current.bundle", Bytes(900, 44)},       {"p2/stale.bundle", Bytes(1200, 45)},
        {"p3/late.bundle", Bytes(5000, 46)},         {"p4/last.bundle", Bytes(800, 47)},
        {"p4/shipped.bundle", Bytes(600, 48), true}};
    // Twelve small files spread over the five groups by i % 5, with sizes from 100 to 507 bytes
    // and seeds of their own, so no two share an MD5 path.
    for (int i = 0; i < 12; ++i)
        content.push_back({"p" + std::to_string(i % 5) + "/many" + std::to_string(i) + ".bundle",
                           Bytes(100 + 37 * static_cast<size_t>(i), 60 + static_cast<unsigned>(i))});
    const test::BuiltContent built =
        test::BuildContent(folder.Path() / "content", content, "1.2.7", readOnly);
    ASSERT_FALSE(built.remote.listMd5.empty());
    // Written before the module starts so that the check finds it. Index 4 is recorded with its
    // present bytes and index 5 with "old", which makes the first current and the second stale;
    // inserting into content before them would break this.
    WriteInstalledList(
        {Installed("p2/current.bundle", content[4].bytes), Installed("p2/stale.bundle", "old")});
    contentserver::Options options;
    // The peer is created directly here instead of through StartPeer, because it serves the folder
    // that the content build produced.
    options.prefixes = {{"p", built.served, 0}};
    peer_ = std::make_unique<contentserver::ContentPeer>(std::move(options));
    StartModule({"p"}, 16);

    engine::Player player;
    ResourceComponent component;
    component.Setup(readWrite, readOnly, readWrite, {});
    module_->SetResourceHelper(engine::Node::Create("loader")->AddComponent<DefaultResourceHelper>());
    // Uses the component's real promotion, which moves the first pack out of DownloadCache. The
    // files can therefore be resolved at their final paths afterwards.
    module_->SetPromotion(
        [&](std::function<void(bool)> done) { component.CopyTempDownloadFiles(false, done); });
    // Drives one complete update and returns the number of files the check asked for. A new road
    // is made on each call, since the test goes through it twice over the same module and
    // component.
    const auto runRoad = [&] {
        test::UpdateRoad road(*module_, component, built.remote);
        road.Start();
        // Three things must advance in each step: the engine player, the component that promotes,
        // and the module with its downloads. If one stood still, a phase that waits for it would
        // not finish.
        EXPECT_TRUE(test::Until([&] { return road.Over(); },
                                [&] {
                                    player.RunFrame(1.0 / 30);
                                    component.Update(0.016f, 0.016f);
                                    Frame(0.016f);
                                }))
            << "the road never ended";
        EXPECT_EQ(test::UpdateRoad::Phase::Done, road.Current()) << road.FailureText();
        return road.Updates();
    };
    // Of 21 files, two are shipped and one is current, which leaves 18 to fetch.
    EXPECT_EQ(static_cast<int32_t>(content.size()) - 3, runRoad()) << "all but the shipped and current";

    // A set, so repeated requests for one path, such as the slices of the big file, count once.
    std::set<std::string> fetched;
    for (const auto& entry : peer_->Log()) fetched.insert(entry.path);
    for (const test::ContentFile& f : content) {
        SCOPED_TRACE(f.path);
        const std::string md5 = test::Md5Of(f.bytes);
        // The current file is the case where the two expectations part: it is not fetched, yet it
        // must resolve from the read-write root because it was installed there earlier.
        const bool fetch = !f.shipped && f.path != "p2/current.bundle";
        EXPECT_EQ(fetch, fetched.count("/" + md5) == 1);
        bool fromReadWrite = false;
        // The path asked for lies in the read-write root even for shipped files. The component
        // finds those elsewhere and says so through fromReadWrite, and the MD5 check proves that
        // the file it chose has the right content.
        const std::string resolved =
            component.ResolveAssetPath(readWrite + "/" + f.path, VerifyLevel::Hashed, fromReadWrite);
        EXPECT_EQ(!f.shipped, fromReadWrite) << resolved;
        EXPECT_EQ(md5, test::Md5Of(Read(resolved)));
    }
    EXPECT_EQ(1u, fetched.count("/" + built.remote.listMd5));
    EXPECT_FALSE(fs::exists(readWrite + "/DownloadCache"));
    std::map<std::string, std::string> listed;
    for (const Resource& r : InstalledList().manifiest) listed[std::string(r.path)] = std::string(r.md5);
    // Nineteen of the 21 files: the shipped ones are not in the installed list, but the current
    // one is, although it was not downloaded this time.
    EXPECT_EQ(content.size() - 2, listed.size());
    for (const test::ContentFile& f : content) {
        if (f.shipped) continue;
        // For a path that the list lacks, the map lookup yields an empty string, which cannot
        // equal an MD5, so an absent entry fails here as well.
        EXPECT_EQ(test::Md5Of(f.bytes), listed[f.path]) << f.path;
    }
    EXPECT_EQ(built.remote.listMd5, Record().versionMD5.value_or(""));

    // Everything is current now: the list is not fetched again and the check finds nothing to fetch.
    const size_t requests = peer_->Log().size();
    // Sets the updater up anew before the second road. The lists on disk and the component carry
    // over, and they are what let the check conclude that nothing has changed.
    module_->SetupResourceUpdater();
    EXPECT_EQ(0, runRoad());
    EXPECT_EQ(requests, peer_->Log().size());
}

}  // namespace
}  // namespace QVFramework::Download
