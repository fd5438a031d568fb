/*
 * Runs the root component inside a simulated player and checks the order of its frame pass, the
 * life of registered components, startup registrations and teardown. Modules, components, late
 * updaters and queued callbacks all append steps to one journal, which tests clear once their
 * setup is done and then compare as names. Each scenario runs in its own process, so the journal,
 * the static counters and the singletons start fresh there. The root is obtained through Instance,
 * frames are advanced by the player, and destroying the root's node ends the scenario where
 * teardown is the subject.
 */
#include "frame/root/Stagework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "frame/foundation/ReferencePool.h"
#include "frame/foundation/Singleton.h"
#include "frame/root/StageworkEntry.h"
#include "frame/tests/FreshProcess.h"

namespace QVFramework {
namespace {

// One journal entry. Only module and component updates fill in the two times; shutdowns, deletions
// and callbacks leave them at 0.
struct Step {
    std::string what;
    float elapse = 0;
    float real = 0;
};
std::vector<Step> journal;

// Drops the times, so tests can compare the order of events alone.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Step& step : journal) names.push_back(step.what);
    return names;
}

// N is both the priority and the label, so Module<2> is updated before Module<1> and shut down
// after it.
template <int N>
class Module : public StageworkModule {
  public:
    int Priority() const override { return N; }
    void Update(float e, float r) override { journal.push_back({"module " + std::to_string(N), e, r}); }
    void Shutdown() override { journal.push_back({"module " + std::to_string(N) + " shutdown"}); }
};

// Counts what happens to it, per type.
template <int N>
class Recorder : public IStageworkComponent {
  public:
    // The counters are static per N and survive the object, so they can still be read after the
    // root has deleted the component.
    Recorder() { ++made; }
    ~Recorder() override {
        ++deleted;
        journal.push_back({"component " + std::to_string(N) + " deleted"});
    }
    void Update(float e, float r) override {
        ++updates;
        journal.push_back({"component " + std::to_string(N), e, r});
    }
    void Shutdown() override {
        ++shutdowns;
        journal.push_back({"component " + std::to_string(N) + " shutdown"});
    }
    static inline int made = 0, deleted = 0, updates = 0, shutdowns = 0;
};

class Late : public IGameModuleLateUpdater {
  public:
    void LateUpdate() override { journal.push_back({"late"}); }
};

class LogClient : public Singleton<LogClient>, public IStageworkComponent {
  public:
    void Update(float, float) override { ++updates; }
    void Shutdown() override { ++shutdowns; }
    // Plain members are enough here, since the single instance outlives its registration and even
    // the root. It writes nothing to the journal, so tests read these counts instead.
    int updates = 0, shutdowns = 0;
};

// The root is made once per process, never again after its destruction, and a second one fails: each
// scenario therefore runs in a fresh process.
using QV::test::InFreshProcess;

TEST(StageworkTest, APassDropsReleasedTypesThenUpdatesModulesThenComponentsThenDrains) {
    InFreshProcess([] {
        engine::Player player;
        // Makes scaled and real time differ: a frame of 0.1 gives elapse 0.1 * 0.5 = 0.05 and real
        // 0.1, so swapped arguments would show.
        engine::Time::SetTimeScale(0.5);
        Stagework* root = Stagework::Instance();
        // The first call to Instance creates the root together with its node.
        ASSERT_NE(nullptr, root);
        EXPECT_EQ("@Stagework", root->GetNode()->Name());
        StageworkEntry::GetModule<Module<1>>();
        root->GetModule<Recorder<1>>();
        // Shuts the component down now but leaves the deletion to the next pass, where it must
        // come before any update.
        root->Release<Recorder<1>>();
        root->GetModule<Recorder<2>>();
        root->GetLateUpdateModule<Late>();
        root->ThreadModule().RunOnNextFrame([] { journal.push_back({"drain"}); });
        // Discards the "component 1 shutdown" line that Release has just written.
        journal.clear();

        player.RunFrame(0.1);
        EXPECT_EQ(
            (std::vector<std::string>{"component 1 deleted", "module 1", "component 2", "drain", "late"}),
            Names());
        for (const Step& step : journal) {
            if (step.what != "module 1" && step.what != "component 2") continue;
            SCOPED_TRACE(step.what);
            EXPECT_FLOAT_EQ(0.05f, step.elapse);
            EXPECT_FLOAT_EQ(0.1f, step.real);
        }
    });
}

TEST(StageworkTest, ReleasedComponentsShutDownOnceAndLeaveAtTheNextPass) {
    InFreshProcess([] {
        engine::Player player;
        Stagework* root = Stagework::Instance();
        using C = Recorder<1>;
        C* released = root->GetModule<C>();
        root->Release<C>();
        // The type is already waiting for removal, so the second call must not shut it down again.
        root->Release<C>();
        EXPECT_EQ(1, C::shutdowns);
        EXPECT_EQ(released, root->GetModule<C>());  // still registered until the next pass

        player.RunFrame(0.02);
        EXPECT_EQ(1, C::deleted);
        // The released component was deleted at the start of the pass, before updates, so it never
        // got one.
        EXPECT_EQ(0, C::updates);

        C* fresh = root->GetModule<C>();
        // The old instance is gone, so the request built a second one instead of returning the
        // released pointer.
        EXPECT_EQ(2, C::made);
        player.RunFrame(0.02);
        EXPECT_EQ(1, C::updates);
        root->Release<C>();  // a new pending round: shut down again, once
        // The counter spans both instances: one shutdown for the first, one for the second.
        EXPECT_EQ(2, C::shutdowns);
        (void)fresh;

        // A singleton registers its one instance, which the root never deletes.
        LogClient* client = root->GetModule<LogClient>();
        EXPECT_EQ(&LogClient::Instance(), client);
        player.RunFrame(0.02);
        root->Release<LogClient>();
        // This pass only takes the client off the registry, so its update count stays at 1 from
        // the frame before.
        player.RunFrame(0.02);
        EXPECT_EQ(1, LogClient::Instance().updates);
        EXPECT_EQ(1, LogClient::Instance().shutdowns);
        // Asking again registers the same instance once more, and the next frame brings its
        // updates to 2.
        EXPECT_EQ(client, root->GetModule<LogClient>());
        player.RunFrame(0.02);
        EXPECT_EQ(2, LogClient::Instance().updates);
    });
}

class Thrower : public IStageworkComponent {
  public:
    void Update(float, float) override {
        // The decrement happens after the comparison: the first update sees 1 and throws, the
        // second sees 0 and passes, and later ones see negative numbers and pass too.
        if (throws-- > 0) throw std::runtime_error("component failed");
        journal.push_back({"thrower"});
    }
    void Shutdown() override {}
    static inline int throws = 1;
};

TEST(StageworkTest, AThrowingComponentEndsThatFramesPassDrainIncluded) {
    InFreshProcess([] {
        engine::Player player;
        Stagework* root = Stagework::Instance();
        root->GetModule<Thrower>();
        root->GetModule<Recorder<1>>();
        root->ThreadModule().RunOnNextFrame([] { journal.push_back({"drain"}); });
        journal.clear();
        engine::LogCapture log;

        player.RunFrame(0.02);
        // The exception does not escape RunFrame; it ends up in the log, so the test can go on to
        // the next frame.
        EXPECT_TRUE(log.Contains(engine::LogType::Exception, "component failed"));
        // Recorder<1> is registered behind the thrower and was not reached, and the queued
        // callback did not run either.
        EXPECT_TRUE(journal.empty());

        player.RunFrame(0.02);
        // The callback was kept through the failed frame and runs exactly once, after the
        // components.
        EXPECT_EQ((std::vector<std::string>{"thrower", "component 1", "drain"}), Names());
    });
}

TEST(StageworkTest, ComponentsRegisteredDuringThePassStartWithTheNext) {
    // Registers several components from inside its update, enough to move the registry's storage.
    class Spawner : public IStageworkComponent {
      public:
        void Update(float, float) override {
            Stagework* root = Stagework::Instance();
            // Runs every frame: the first update creates these four, the second finds them
            // registered and gets the existing ones.
            root->GetModule<Recorder<1>>();
            root->GetModule<Recorder<2>>();
            root->GetModule<Recorder<3>>();
            root->GetModule<Recorder<4>>();
            journal.push_back({"spawner"});
        }
        void Shutdown() override {}
    };
    InFreshProcess([] {
        engine::Player player;
        Stagework::Instance()->GetModule<Spawner>();
        journal.clear();
        player.RunFrame(0.02);
        // The four new components sit behind the spawner in the registry, yet the pass already
        // under way does not go on to them.
        EXPECT_EQ((std::vector<std::string>{"spawner"}), Names());
        journal.clear();
        player.RunFrame(0.02);
        EXPECT_EQ(
            (std::vector<std::string>{"spawner", "component 1", "component 2", "component 3", "component 4"}),
            Names());
    });
}

struct Pooled : IReference {
    ~Pooled() override { ++destroyed; }
    void Clear() override {}
    static inline int destroyed = 0;
};

TEST(StageworkTest, DestroyingTheRootShutsComponentsThenModulesDownAndEmptiesThePools) {
    InFreshProcess([] {
        engine::Player player;
        Stagework* root = Stagework::Instance();
        // The list is sorted as 2, 1 by priority, whatever the creation order, so shutting down
        // from the back gives 1, then 2.
        StageworkEntry::GetModule<Module<1>>();
        StageworkEntry::GetModule<Module<2>>();
        root->GetModule<Recorder<1>>();
        root->GetModule<Recorder<2>>();
        root->GetModule<Recorder<3>>();
        root->GetModule<LogClient>();
        root->Release<Recorder<2>>();  // shut down, still registered: not shut down again
        // Leaves one idle object in the pool, which has to be freed by the teardown.
        ReferencePool::Release(ReferencePool::Acquire<Pooled>());
        journal.clear();

        engine::DestroyImmediate(root->GetNode());
        // Components shut down, then deleted with the registry, then modules shut down last to first.
        const std::vector<std::string> names = Names();
        // Two component shutdowns, three deletions and two module shutdowns. Recorder<2> was shut
        // down before the journal was cleared, and LogClient does not journal.
        ASSERT_EQ(7u, names.size());
        EXPECT_EQ((std::vector<std::string>{"component 1 shutdown", "component 3 shutdown"}),
                  std::vector<std::string>(names.begin(), names.begin() + 2));
        // Only the number of deletions is checked, so the order in which the registry frees its
        // components stays open.
        EXPECT_EQ(3, std::count_if(names.begin() + 2, names.begin() + 5,
                                   [](const std::string& n) { return n.ends_with(" deleted"); }));
        EXPECT_EQ((std::vector<std::string>{"module 1 shutdown", "module 2 shutdown"}),
                  std::vector<std::string>(names.begin() + 5, names.end()));
        // The singleton was shut down with the others but not deleted, so its count can still be
        // read.
        EXPECT_EQ(1, LogClient::Instance().shutdowns);
        EXPECT_EQ(1, Pooled::destroyed);
        // Once the root is destroyed, Instance gives null and does not build another one.
        EXPECT_EQ(nullptr, Stagework::Instance());
        journal.clear();
        StageworkEntry::Update(0.02f, 0.02f);
        EXPECT_TRUE(journal.empty());
    });
}

// What the libraries' Installs add before the root exists is registered as it starts, in order, once.
TEST(StageworkTest, StartupRegistrationsRunAsTheRootStartsAndAtOnceOnARunningRoot) {
    InFreshProcess([] {
        engine::Player player;
        // Held in a variable so that the very same value can be added twice below.
        const Stagework::StartupRegistration first = [](Stagework& root) {
            root.GetModule<Recorder<1>>();
            journal.push_back({"first"});
        };
        Stagework::AddStartupRegistration(first);
        Stagework::AddStartupRegistration([](Stagework& root) { root.GetModule<LogClient>(); });
        Stagework::AddStartupRegistration(first);  // already there
        journal.clear();
        ASSERT_NE(nullptr, Stagework::Instance());
        // One line despite two additions of the same registration. LogClient's registration leaves
        // no line and shows only in its update count.
        EXPECT_EQ((std::vector<std::string>{"first"}), Names());
        player.RunFrame(0.02);
        EXPECT_EQ(1, Recorder<1>::updates);
        EXPECT_EQ(1, LogClient::Instance().updates);

        // The root is already running, so no start is left to wait for: the component must be
        // registered by this call to be updated in the next frame.
        Stagework::AddStartupRegistration([](Stagework& running) { running.GetModule<Recorder<2>>(); });
        player.RunFrame(0.02);
        EXPECT_EQ(1, Recorder<2>::updates);
        EXPECT_EQ(2, Recorder<1>::updates);
    });
}

TEST(StageworkTest, ASecondRootThrowsOnCreationAndStaysInert) {
    InFreshProcess([] {
        engine::Player player;
        Stagework* root = Stagework::Instance();
        StageworkEntry::GetModule<Module<1>>();
        engine::LogCapture log;
        // The failure of the second root is logged as an exception and does not reach this call's
        // caller.
        Stagework* second = engine::Node::Create("Stagework")->AddComponent<Stagework>();
        EXPECT_TRUE(log.Contains(engine::LogType::Exception,
                                 "Already created Stagework Manager,Please confirm use this correct"));
        EXPECT_EQ(root, Stagework::Instance());

        journal.clear();
        player.RunFrame(0.02);
        // Were the second root active as well, the module would be updated twice in the frame.
        EXPECT_EQ((std::vector<std::string>{"module 1"}), Names());  // updated by the first root only

        // Its destruction leaves the first root's modules alone.
        engine::DestroyImmediate(second);
        journal.clear();
        // Calls the registry directly, without a frame, to show that the module is still
        // registered after the second root has gone.
        StageworkEntry::Update(0.02f, 0.02f);
        EXPECT_EQ((std::vector<std::string>{"module 1"}), Names());
    });
}

}  // namespace
}  // namespace QVFramework
