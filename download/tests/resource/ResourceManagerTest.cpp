// The resource-manager module: its worker (named, one-shot actions in order, ticks with steady time, failures
// logged, joined at shutdown), its set-up rules, the servers' order, and the first pack's promotion sequenced
// against later group completions, with a recording updater in the real one's place.

#include "download/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "download/facade/WDownload.h"
#include "download/manager/DownloadManager.h"
#include "download/manager/IDownloadAgentHelper.h"
#include "download/resource/DefaultResourceHelper.h"
#include "download/tests/manager/FakeAgentHelper.h"
#include "download/tests/resource/ResourceFixture.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/Stagework.h"
#include "frame/root/StageworkEntry.h"
#include "frame/tests/FreshProcess.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RecordingUpdater;
using test::RecordingUpdaterFactory;

// Counts the worker's ticks of the download manager; nothing else of it is used here.
class CountingManager final : public IDownloadManager {
  public:
    // The queries describe an idle manager and the subscriptions are dropped, so a module under
    // test gets no download event through this double.
    void SetPaused(bool) override {}
    int FreeAgentCount() const override { return 0; }
    int WorkingAgentCount() const override { return 0; }
    int WaitingTaskCount() const override { return 0; }
    float CurrentSpeed() const override { return 0; }
    void AddDownloadStart(DownloadStartHandler) override {}
    void RemoveDownloadStart(const DownloadStartHandler&) override {}
    void AddDownloadUpdate(DownloadUpdateHandler) override {}
    void RemoveDownloadUpdate(const DownloadUpdateHandler&) override {}
    void AddDownloadSuccess(DownloadSuccessHandler) override {}
    void RemoveDownloadSuccess(const DownloadSuccessHandler&) override {}
    void AddDownloadFailure(DownloadFailureHandler) override {}
    void RemoveDownloadFailure(const DownloadFailureHandler&) override {}
    void AddDownloadAgentHelper(std::unique_ptr<IDownloadAgentHelper>) override { ++helpers; }
    // Returns 0 without keeping the task or its user data, so a download added here has no later
    // effect.
    int AddDownload(const std::string&, const std::string&, const std::string&, int, std::any,
                    EngineThreadModule*) override {
        return 0;
    }
    int AddDownload(const std::string&, const std::string&, const std::string&, int, std::any,
                    EngineThreadModule*, std::shared_ptr<DownloadInfo>) override {
        return 0;
    }
    bool RemoveDownload(int) override { return false; }
    int RemoveDownloads(const std::string&) override { return 0; }
    int RemoveAllDownloads() override { return 0; }
    void ThreadUpdate(float, float) override { ticks.fetch_add(1); }

    // Atomic because the worker increments it while the test thread polls it.
    std::atomic<int> ticks{0};
    int helpers = 0;
};

// Waits on the worker's progress by its effects; the bound only catches a hang.
bool Eventually(const std::function<bool()>& done) {
    // The deadline is set once, on the steady clock, so a change of the system time can neither
    // shorten nor lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The condition is looked at before the deadline, so one that already holds succeeds however
    // late the look comes. It runs again and again without sleeping, on the calling thread, so it
    // has to be cheap and take whatever lock its data needs.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Takes the kernel's thread id, not a std::thread::id, and reads the name from Linux procfs.
// getline drops the trailing newline; if the thread is gone the file does not open and the result
// is empty.
std::string ThreadName(int32_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Keeps process-wide settings from leaking between tests. The factory member is built before SetUp
// and destroyed after TearDown, so a module that is local to a test body lives entirely while the
// recording factory is installed.
class ResourceManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // The agent helper factory belongs to WDownload itself, not to a module, so a test that
        // replaces it would affect the next ones unless the old value is saved here and put back
        // in TearDown.
        helperFactory_ = WDownload::HttpAgentHelper();
    }
    void TearDown() override {
        WDownload::SetHttpAgentHelper(helperFactory_);
        engine::Log::SetConsoleEnabled(true);
    }
    WDownload::AgentHelperFactory helperFactory_;
    // Its `last` is filled by SetupResourceUpdater and is a plain pointer into the module, so a
    // test reads it after that call and stops using it once the module drops the updater. The
    // journal is shared and may be read later.
    RecordingUpdaterFactory factory;
};

// Uses the updater's tick count as a clock for the worker's passes: an action notes the count it
// sees, so equal counts mean the same pass and a difference of one means neighbouring passes.
TEST_F(ResourceManagerTest, TheWorkerIsNamedAndRunsQueuedActionsInOrderBeforeItsTicks) {
    ResourceManager module;
    module.SetupResourceUpdater();
    RecordingUpdater& updater = *factory.last;
    // The id reads 0 until the worker has started, and the procfs path below needs the real one.
    ASSERT_TRUE(Eventually([&] { return module.UpdateThreadId() != 0; }));
    EXPECT_EQ("WDownload.ResourceManager", ResourceManager::kWorkerThreadName);
    EXPECT_EQ("WDownload.Resou", ThreadName(module.UpdateThreadId())) << "the kernel keeps 15 characters";

    // The first action holds the worker while two more are queued: both then run in one pass, in order.
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<int> ticksSeen;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Runs on the worker inside each action. The lock covers both vectors because the test thread
    // polls the size of `order` meanwhile.
    const auto record = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
        ticksSeen.push_back(updater.Ticks());
    };
    // Signals that it has begun, then blocks the worker until the test releases it, so no tick can
    // pass while the other two actions are being queued.
    module.QueueThreadSyncAction([&] {
        record("first");
        entered.set_value();
        released.wait();
    });
    // Without this wait the worker might not have taken the first action yet, and all three could
    // then run in a single pass.
    entered.get_future().wait();
    module.QueueThreadSyncAction([&] { record("second"); });
    module.QueueThreadSyncAction([&] { record("third"); });
    release.set_value();
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return order.size() == 3;
    }));
    // Read without the lock: all three actions have recorded by now and nothing else writes to the
    // vectors.
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), order);
    EXPECT_EQ(ticksSeen[1], ticksSeen[2]) << "the two queued together run in the same pass";
    // For example, if the first action sees 4 ticks, the pass it belongs to ends with the fifth,
    // and the second and third both see 5.
    EXPECT_EQ(ticksSeen[0] + 1, ticksSeen[1]) << "one tick between the passes";
}

TEST_F(ResourceManagerTest, TicksCarryTheSteadyTimeThatPassed) {
    // Declared outside the module's scope so that it outlives the worker that ticks it.
    CountingManager manager;
    // Taken before the module exists, so the wall time measured from here encloses the interval of
    // each tick.
    const auto before = std::chrono::steady_clock::now();
    double measured = 0;
    int ticks = 0;
    {
        ResourceManager module;
        module.SetupResourceUpdater();
        // Asks for 0 agent helpers: the test needs the manager to be ticked, not to download.
        module.SetDownloadManager(&manager, 0);
        RecordingUpdater& updater = *factory.last;
        ASSERT_TRUE(Eventually([&] { return updater.Ticks() >= 50 && manager.ticks.load() >= 50; }));
        {
            // The worker keeps ticking otherwise, and the sum and the count would come from
            // different moments. The hold ends with this inner scope.
            const auto hold = module.HoldWorkerTicks();
            measured = updater.ElapsedSum();
            ticks = updater.Ticks();
        }
        // Read after the sum, so it can only be longer than the time the ticks covered. The
        // millisecond of slack below allows for rounding, as each tick passes its time as a float.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        EXPECT_GT(measured, 0.0);
        EXPECT_LE(measured, wall + 1e-3) << "the ticks add up to no more than the time that passed";
        EXPECT_GE(ticks, 50);
    }
}

TEST_F(ResourceManagerTest, AFailingActionOrTickIsLoggedAndThePassesGoOn) {
    engine::LogCapture log;
    ResourceManager module;
    module.SetupResourceUpdater();
    RecordingUpdater& updater = *factory.last;
    std::atomic<bool> thrown{false};
    // exchange returns the old value, so the first hooked tick throws and the later ones pass. The
    // updater counts a tick before it calls the hook, so the failing one is counted too.
    updater.OnTick([&] {
        if (!thrown.exchange(true)) throw std::runtime_error("tick broke");
    });
    // The action throws the framework's exception and the tick a standard one. Either would end
    // the process if it left the worker's thread function, so both have to be caught inside the
    // pass.
    module.QueueThreadSyncAction([] { throw StageworkException("action broke"); });
    std::atomic<bool> later{false};
    module.QueueThreadSyncAction([&] { later = true; });
    ASSERT_TRUE(Eventually([&] { return later.load() && updater.Ticks() > 5; }));
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "action broke"));
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "tick broke"));
}

TEST_F(ResourceManagerTest, ResetKeepsTheWorkerAndShutdownJoinsIt) {
    // Held by pointer so that the test can destroy the module itself before its last check.
    auto module = std::make_unique<ResourceManager>();
    module->SetupResourceUpdater();
    ASSERT_TRUE(Eventually([&] { return module->UpdateThreadId() != 0; }));
    // Kept in a local so that the check after Shutdown does not depend on what the module then
    // reports.
    const int32_t tid = module->UpdateThreadId();
    module->Reset();
    EXPECT_EQ(1, factory.last->resets);
    std::atomic<bool> ran{false};
    module->QueueThreadSyncAction([&] { ran = true; });
    ASSERT_TRUE(Eventually([&] { return ran.load(); })) << "the worker serves the next run";

    module->Shutdown();
    // procfs lists a task only while its thread exists, so a missing entry shows that the worker
    // has ended.
    EXPECT_FALSE(fs::exists("/proc/self/task/" + std::to_string(tid))) << "joined when Shutdown returns";
    std::atomic<bool> late{false};
    module->QueueThreadSyncAction([&] { late = true; });
    // Destroying the module first rules out a late run: after this nothing is left that could
    // still execute the action.
    module.reset();
    EXPECT_FALSE(late.load());
}

TEST_F(ResourceManagerTest, TheStageworkEntryMakesOneModuleOfPriorityZero) {
    auto* module = StageworkEntry::GetModule<ResourceManager>();
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(0, module->Priority());
    EXPECT_EQ(module, StageworkEntry::GetModule<ResourceManager>());
    // The entry is reached through static calls, so its module would otherwise stay for the
    // following tests. The pointer above is not to be used after this.
    StageworkEntry::Shutdown();
}

// Runs the cases in turn on one module that has no updater, which is what makes the "at this time"
// cases fail.
TEST_F(ResourceManagerTest, MisuseThrowsItsText) {
    ResourceManager module;
    struct Misuse {
        std::function<void()> call;
        std::string text;
    };
    // The order of the checks is part of what is fixed here: with no updater, a null callback
    // still gets the callback's text, and the same call with a valid callback gets the "at this
    // time" text.
    const std::vector<Misuse> cases = {
        {[&] { module.SetResourceHelper(nullptr); }, "Resource helper is invalid."},
        {[&] { module.SetReadOnlyPath(""); }, "Read-only path is invalid."},
        {[&] { module.SetReadWritePath(""); }, "Read-write path is invalid."},
        {[&] { module.SetDownloadManager(nullptr, 1); }, "Download manager is invalid."},
        {[&] { module.SetUpdateRetryCount(2); }, "You can not use UpdateRetryCount at this time."},
        {[&] { module.UpdateVersionList("v", 0, "m", 0, "m", nullptr); },
         "Update version list callbacks is invalid."},
        {[&] {
             module.UpdateVersionList("v", 0, "m", 0, "m",
                                      std::make_shared<UpdateVersionListCallbacks>([](auto&, auto&) {}));
         },
         "You can not use UpdateVersionList at this time."},
        {[&] { module.CheckVersionList("v", "m"); }, "You can not use CheckVersionList at this time."},
        {[&] { module.CheckResources("m", nullptr); }, "Check resources complete callback is invalid."},
        {[&] { module.CheckResources("m", [](auto...) {}); }, "You can not use CheckResources at this time."},
        {[&] { module.DeepCheckResources("m", [](auto...) {}); },
         "You can not use CheckResources at this time."},
        {[&] { module.UpdateResource(""); }, "Resource name is invalid."},
        {[] { UpdateVersionListCallbacks callbacks(nullptr); },
         "Update version list success callback is invalid."},
    };
    for (const Misuse& c : cases) {
        SCOPED_TRACE(c.text);
        // Caught by hand because the text is compared as well as the type. A call that does not
        // throw is reported and the loop goes on to the next case.
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const StageworkException& e) {
            EXPECT_EQ(c.text, e.what());
        }
    }
    // Also shows that the rejected SetUpdateRetryCount(2) left no value behind.
    EXPECT_EQ(0, module.UpdateRetryCount()) << "no updater reads 0";
}

TEST_F(ResourceManagerTest, TheRootsAreFixedByTheFirstCheck) {
    ResourceManager module;
    module.SetReadOnlyPath("/pkg");
    module.SetReadWritePath("/data");
    module.SetReadOnlyPath("/pkg2");  // still free before any check
    module.SetupResourceUpdater();
    test::ScriptedHelper helper;
    module.SetResourceHelper(&helper);
    // The helper only stores the load requests and this test never delivers them, so the roots are
    // already fixed while the check is still waiting for its answers.
    module.CheckResources("m", [](auto...) {});
    // The inner catch compares the text and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                module.SetReadOnlyPath("/other");
            } catch (const StageworkException& e) {
                EXPECT_STREQ("You can not set read-only path at this time.", e.what());
                throw;
            }
        },
        StageworkException);
    try {
        module.SetReadWritePath("/other");
        ADD_FAILURE();
    } catch (const StageworkException& e) {
        EXPECT_STREQ("You can not set read-write path at this time.", e.what());
    }
    // The rejected "/other" did not replace the value, and of the two calls made before the check
    // the later one counts.
    EXPECT_EQ("/pkg2", module.ReadOnlyPath());
}

TEST_F(ResourceManagerTest, SetDownloadManagerAddsHelpersOfTheFacadeType) {
    int made = 0;
    // Counts how often the module asks the facade for a helper. The lambda refers to a local,
    // which is sound because TearDown puts the saved factory back.
    WDownload::SetHttpAgentHelper([&]() -> std::unique_ptr<IDownloadAgentHelper> {
        ++made;
        return std::make_unique<test::FakeAgentHelper>();
    });
    // Outlives the module, whose worker and updater hold its address, and is shut down after the
    // module has gone.
    DownloadManager manager;
    {
        ResourceManager module;
        module.SetupResourceUpdater();
        module.SetDownloadManager(&manager, 3);
        EXPECT_EQ(3, made);
        // Each helper made becomes one agent, so a request for 3 gives 3 factory calls and 3
        // agents.
        EXPECT_EQ(3, manager.TotalAgentCount());
        EXPECT_EQ(&manager, factory.last->manager) << "handed to the updater";
    }
    manager.Shutdown();
}

TEST_F(ResourceManagerTest, FilesToFetchTargetTheStagingFolderUpToTheFirstPack) {
    ResourceManager module;
    module.SetReadOnlyPath("/pkg");
    module.SetReadWritePath("/data/rw");
    module.SetupResourceUpdater();
    test::ScriptedHelper helper;
    helper.bytes["file:///data/rw/StageworkVersion.dat"] = test::RemoteListBytes({
        test::ResourceOf("p0.bundle", 1, "00000000000000000000000000000000", 0),
        test::ResourceOf("p1.bundle", 1, "00000000000000000000000000000001", 1),
        test::ResourceOf("a/p2.bundle", 1, "00000000000000000000000000000002", 2),
        test::ResourceOf("a/p3.bundle", 1, "00000000000000000000000000000003", 3),
        test::ResourceOf("p5.bundle", 1, "00000000000000000000000000000005", 5),
    });
    module.SetResourceHelper(&helper);
    test::CheckOutcome outcome;
    module.CheckResources("m", test::Recorder(outcome));
    // CheckResources only queued its loads; the outcome is filled in while they are answered here.
    helper.Deliver();
    ASSERT_TRUE(outcome.ended);
    std::map<std::string, std::string> paths;
    // Keyed by name, so the comparison does not depend on the order in which the module added the
    // files.
    for (const auto& a : factory.journal->added) paths[a.name] = a.path;
    // Priorities 0 to 2 go under DownloadCache, 3 and 5 straight to the read-write root.
    // Subfolders are kept either way: a/p2.bundle becomes DownloadCache/a/p2.bundle, while
    // a/p3.bundle stays a/p3.bundle.
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"p0.bundle", "/data/rw/DownloadCache/p0.bundle"},
                  {"p1.bundle", "/data/rw/DownloadCache/p1.bundle"},
                  {"a/p2.bundle", "/data/rw/DownloadCache/a/p2.bundle"},
                  {"a/p3.bundle", "/data/rw/a/p3.bundle"},
                  {"p5.bundle", "/data/rw/p5.bundle"},
              }),
              paths);
}

TEST_F(ResourceManagerTest, GetNextCdnWrapsAndFallsBackToTheFirst) {
    ResourceManager module;
    struct Next {
        std::vector<std::string> servers;
        std::string prefix;
        std::string current;
        std::string expected;
    };
    const std::vector<std::string> four = {"P", "Q", "R", "S"};
    // Each row gives the servers, the prefix in use, the server asked about and the expected
    // answer. In the list of four, Q at index 1 leads to R at index 2, and S at index 3 leads back
    // to P at index 0.
    const Next cases[] = {
        {four, "", "Q", "R"},    // the one after
        {four, "", "S", "P"},    // wraps from the last
        {four, "", "zzz", "P"},  // not listed: the first
        {four, "R", "", "S"},    // none given: the prefix in use
        {{"P"}, "", "P", "P"},   // one server: itself
        {{}, "P", "", ""},       // no servers: none
    };
    for (const Next& c : cases) {
        SCOPED_TRACE(c.current + " / " + c.prefix);
        // CdnUrls hands out a reference, so this assignment replaces the module's own list for the
        // case.
        module.CdnUrls() = c.servers;
        module.SetUpdatePrefixUri(c.prefix);
        EXPECT_EQ(c.expected, module.GetNextCdn(c.current));
        EXPECT_EQ(c.prefix, module.UpdatePrefixUri()) << "the prefix stays";
    }
}

// The module's events as one ordered record, with the promotion's start and its pending callback.
struct Sequence {
    // The handlers capture `this`, so the object must stay where it is for as long as the module
    // can raise events.
    explicit Sequence(ResourceManager& module) {
        module.AddGroupResourceUpdateCompleted([this](int group, bool ok) {
            events.push_back("group " + std::to_string(group) + " " + Bool(ok));
        });
        module.AddStartCopyTempFolder([this] { events.push_back("start copy"); });
        module.AddCompleteCopyTempFolder([this](bool ok, bool retry) {
            events.push_back("complete copy " + Bool(ok) + " " + Bool(retry));
        });
        // The flag recorded here means failure, the opposite sense of the group events: "all
        // complete false 3" is a good end and "all complete true 4" a failed one.
        module.AddResourceUpdateAllComplete(
            [this](ResourceManager&, const ResourceUpdateAllCompleteEventArgs& e) {
                events.push_back("all complete " + Bool(e.Failure()) + " " + std::to_string(e.Group()));
            });
        // Replaces the real promotion with one that only stores its completion callback. The
        // promotion stays pending until the test calls `promoted`, which is empty before the first
        // "promote" event.
        module.SetPromotion([this](std::function<void(bool)> done) {
            events.push_back("promote");
            promoted = std::move(done);
        });
    }
    static std::string Bool(bool b) { return b ? "true" : "false"; }
    std::vector<std::string> events;
    std::function<void(bool)> promoted;
};

ResourceGroup Group(int priority) {
    ResourceGroup group;
    group.Priority = priority;
    group.State = GroupDownloadState::Completed;
    return group;
}

TEST_F(ResourceManagerTest, LaterCompletionsWaitForThePromotionInArrivalOrder) {
    // Prefs, application paths and the Stagework root are shared by the whole process, so the test
    // gets a process of its own.
    QV::test::InFreshProcess([&] {
        testsupport::TempFolder folder;
        ASSERT_TRUE(qvtest::ConfigureTestApplication(folder.Path()));
        const std::string readWrite = engine::Application::PersistentDataPath() + "/assetbundles";
        const std::string readOnly = engine::Application::StreamingAssetsPath() + "/assetbundles";
        // Sets the scene of an update under way: 1.2.6 is installed with a file in its folder, and
        // 1.2.7 is the version being fetched.
        fs::create_directories(readWrite + "/1.2.6");
        std::ofstream(readWrite + "/1.2.6/old.bundle") << "old";
        fs::create_directories(readOnly);
        engine::Prefs::SetString(ResourceManager::HotUpdateVersionKey, "1.2.6");
        engine::Prefs::SetString(ResourceManager::UpdatingVersionKey, "1.2.7");
        engine::Player player;
        ASSERT_NE(nullptr, Stagework::Instance());
        WDownload::Setup(readWrite, readOnly, readWrite, [](bool) {});

        ResourceManager module;
        module.SetupResourceUpdater();
        module.SetInternalResourceVersion("1.2.7");
        RecordingUpdater& updater = *factory.last;
        Sequence seq(module);
        module.SetDoingCopyFiles(true);  // as the updater does on the worker
        // Calls the handler the module installed on its updater. With the copy flag set, the
        // completion of group 2 starts the promotion and is not itself reported yet.
        updater.groupUpdated(Group(2));
        EXPECT_EQ((std::vector<std::string>{"start copy", "promote"}), seq.events);
        // The version has already moved on although the promotion is still pending.
        EXPECT_EQ("1.2.7", engine::Prefs::GetString(ResourceManager::HotUpdateVersionKey));
        EXPECT_EQ("", engine::Prefs::GetString(ResourceManager::UpdatingVersionKey, "unset"));
        EXPECT_FALSE(fs::exists(readWrite + "/1.2.6")) << "the old version's folder goes";

        updater.groupUpdated(Group(3));
        updater.allComplete(false, 3);
        EXPECT_EQ(2u, seq.events.size()) << "held back during the promotion";
        // Ends the promotion and releases what was held: first the group that caused it, then the
        // result of the copy, then the waiting events in the order they arrived.
        seq.promoted(true);
        EXPECT_EQ(
            (std::vector<std::string>{"start copy", "promote", "group 2 true", "complete copy true false",
                                      "group 3 true", "all complete false 3"}),
            seq.events);
        EXPECT_FALSE(module.DoingCopyFiles());
        // From here on `updater` and factory.last refer to a destroyed object.
        EXPECT_EQ(nullptr, module.Updater()) << "a run without failure drops the updater";
    });
}

TEST_F(ResourceManagerTest, TheDefaultLoaderLivesOnTheFoundationRootsNode) {
    {
        engine::Player player;
        // A player alone does not make a root, and asking for the loader does not create one
        // either.
        EXPECT_EQ(nullptr, DefaultResourceHelper::OnRoot()) << "no root, no loader";
    }
    QV::test::InFreshProcess([] {
        engine::Player player;
        // Has to come before OnRoot, which finds an existing root and does not make it.
        Stagework* root = Stagework::Instance();
        ASSERT_NE(nullptr, root);
        DefaultResourceHelper* helper = DefaultResourceHelper::OnRoot();
        ASSERT_NE(nullptr, helper);
        EXPECT_EQ(root->GetNode(), helper->GetNode());
        EXPECT_EQ(helper, DefaultResourceHelper::OnRoot()) << "one per root";
    });
}

TEST_F(ResourceManagerTest, AFailedPromotionPausesAndTheRetryRepeatsOnlyThePromotion) {
    ResourceManager module;
    module.SetupResourceUpdater();
    RecordingUpdater& updater = *factory.last;
    Sequence seq(module);
    module.SetDoingCopyFiles(true);
    updater.groupUpdated(Group(2));
    updater.groupUpdated(Group(3));
    // A failed copy does not swallow the waiting events: group 2 is reported as failed, and the
    // completion of group 3 still follows as a success.
    seq.promoted(false);
    EXPECT_TRUE(updater.Paused());
    EXPECT_EQ((std::vector<std::string>{"start copy", "promote", "group 2 false", "complete copy false false",
                                        "group 3 true"}),
              seq.events);

    seq.events.clear();
    // The second argument selects what is repeated: true runs the promotion again, while the tests
    // that pass false ask for the download to be retried.
    module.RetryDownload(2, true, "");
    seq.promoted(true);
    // On a retry the copy's result comes before the group's, the reverse of the first attempt, and
    // its second flag is true to mark the retry.
    EXPECT_EQ((std::vector<std::string>{"start copy", "promote", "complete copy true true", "group 2 true"}),
              seq.events);
    EXPECT_FALSE(updater.Paused());
    EXPECT_EQ(0, updater.retries) << "only the promotion is repeated";
}

TEST_F(ResourceManagerTest, RetryWithoutAnUpdaterReportsAFailedEnd) {
    // Replaces the fixture's recording factory with one that makes no updater. The fixture's
    // destructor clears the factory afterwards, so the change ends with the test.
    ResourceManager::SetUpdaterFactory([](ResourceManager&) { return std::unique_ptr<IResourceUpdater>(); });
    ResourceManager module;
    module.SetupResourceUpdater();
    Sequence seq(module);
    module.RetryDownload(4, false, "Q");
    // With nothing to retry, the module reports the end at once, as a failure for group 4, so a
    // caller waiting for the event is not left hanging.
    EXPECT_EQ(std::vector<std::string>{"all complete true 4"}, seq.events);
}

// A fixture apart from the one above, because the test needs the captured reports that come with
// LayoutFixture.
class ResourceManagerReportTest : public test::LayoutFixture {};

TEST_F(ResourceManagerReportTest, RetryOnANewServerReportsTheChange) {
    // This fixture has no factory member. Declared before the module, it is installed in time for
    // SetupResourceUpdater and removed after the module is destroyed.
    RecordingUpdaterFactory factory;
    ResourceManager module;
    module.SetupResourceUpdater();
    module.CdnUrls() = {"P", "Q"};
    module.SetUpdatePrefixUri("P");
    // Q differs from the prefix P in use, so the call does three things: it switches the prefix,
    // reports the change and passes the retry to the updater.
    module.RetryDownload(1, false, "Q");
    EXPECT_EQ("Q", module.UpdatePrefixUri());
    EXPECT_EQ(1, factory.last->retries);
    const auto rows = reports->OfType("WDownload");
    // Stops the test here if nothing was reported, since back() on an empty list is undefined.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ("RetryUpdate", rows.back().name);
    EXPECT_EQ("cdn changed from P to Q", rows.back().extra);
}

}  // namespace
}  // namespace QVFramework::Download
