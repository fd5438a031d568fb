/*
 * Checks a plain singleton built on first read and two kinds of component singleton that live on a
 * node of the player's world. The plain one must be constructed and initialized once even when two
 * threads ask together. With none loaded, a component one makes a node named "@" plus the class
 * name, keeps it across scene loads and reads null once destroyed. That released state belongs to
 * the type and lasts for the process, so each component test has a type of its own, while the
 * fixture supplies fresh scenes and a fresh player.
 */
#include "frame/foundation/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "engine/content/Application.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/content/Scenes.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/foundation/MonoSingleton.h"
#include "frame/foundation/NativeCoreMonoSingleton.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework {
namespace {

class Registry : public Singleton<Registry> {
  public:
    void Initialization() override { initializations.fetch_add(1); }
    void Release() override { ++releases; }
    // Atomic and static: they are raised on whichever thread gets to build the instance, and would
    // also count a second instance if one were made.
    static inline std::atomic<int> constructions{0};
    static inline std::atomic<int> initializations{0};
    int releases = 0;

  private:
    // The constructor is private, so the base needs friendship to build the one instance.
    friend class Singleton<Registry>;
    Registry() { constructions.fetch_add(1); }
};

TEST(SingletonTest, ThreadsReadingAtOnceGetOneInstanceInitializedOnce) {
    // Holds each thread until both have arrived, so that their reads of Instance() start as close
    // together as possible.
    std::latch go(2);
    // Each thread writes only its own element, and both are joined before the elements are read,
    // so no lock is needed.
    Registry* seen[2] = {};
    auto read = [&](int i) {
        go.arrive_and_wait();
        seen[i] = &Registry::Instance();
    };
    std::thread first(read, 0);
    std::thread second(read, 1);
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(&Registry::Instance(), seen[0]);
    EXPECT_EQ(1, Registry::constructions.load());
    EXPECT_EQ(1, Registry::initializations.load());
}

TEST(SingletonTest, DisposeRunsReleaseAndKeepsTheInstance) {
    Registry& registry = Registry::Instance();
    // The instance is shared by the tests of this process, so the count is compared with its
    // earlier value rather than with zero.
    const int before = registry.releases;
    registry.Dispose();
    EXPECT_EQ(before + 1, registry.releases);
    EXPECT_EQ(&registry, &Registry::Instance());
}

// One type per test: a destroyed component singleton stays released for the rest of the process.
template <int N>
class Radar : public QV::MonoSingleton<Radar<N>> {
  public:
    void OnInit() override { ++inits; }
    void OnRelease() override { ++releases; }
    // Static, so the counts can still be read after the component has been destroyed with its
    // node.
    static inline int inits = 0;
    static inline int releases = 0;
};
using PlacedRadar = Radar<1>;
QV_DESCRIBE_EMPTY(PlacedRadar)

// A package whose scenes are "plain" (one bare node) and "radar" (a node carrying a PlacedRadar).
class ComponentSingletonTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // This name has to match the "type" in the radar scene below, and must be registered
        // before that scene is loaded.
        engine::ComponentRegistry::Register<PlacedRadar>("SingletonTest.PlacedRadar");
        folder.Write("scenes/plain.scene.json", R"({"name": "plain", "nodes": [{"name": "Ground"}]})");
        folder.Write("scenes/radar.scene.json", R"({"name": "radar", "nodes": [{"name": "Tower",
            "components": [{"type": "SingletonTest.PlacedRadar"}]}]})");
        engine::Application::Configure(folder.Path(), folder.Path() / "data", {});
        engine::Scenes::Reset();
    }
    void TearDown() override {
        engine::Scenes::Reset();
        engine::Log::SetConsoleEnabled(true);
    }
    testsupport::TempFolder folder;
    engine::Player player;
};

using MonoSingletonTest = ComponentSingletonTest;

TEST_F(MonoSingletonTest, NoneLoadedMakesAnAtNodeKeptAcrossSceneLoads) {
    // Local to this test, so no other test can have created or released its instance.
    class Compass : public QV::MonoSingleton<Compass> {
      public:
        void OnInit() override { ++inits; }
        int inits = 0;
    };
    Compass* compass = Compass::Instance();
    ASSERT_NE(nullptr, compass);
    EXPECT_EQ(1, compass->inits);  // ran before Instance returned
    EXPECT_EQ("@Compass", compass->GetNode()->Name());
    EXPECT_TRUE(compass->GetNode()->SurvivesSceneLoads());

    // An ordinary node for contrast: it disappears with the scene load, which shows that the load
    // really replaced the world's content while @Compass stayed.
    engine::Node::Create("Old");
    ASSERT_TRUE(engine::Scenes::Load("plain"));
    player.RunFrame(0.02);
    EXPECT_EQ(nullptr, player.GetWorld().FindNode("Old"));
    EXPECT_EQ(compass, Compass::Instance());
    EXPECT_EQ(1u, player.GetWorld().FindAll<Compass>().size());
    EXPECT_EQ(1, compass->inits);
}

TEST_F(MonoSingletonTest, OnePlacedInTheSceneIsFoundAndNoneMade) {
    ASSERT_TRUE(engine::Scenes::Load("radar"));
    engine::Node* tower = player.GetWorld().FindNode("Tower");
    ASSERT_NE(nullptr, tower);
    // Loading the scene ran OnInit before anything read Instance(). The same count after the read
    // below shows that a found component is not initialized again.
    EXPECT_EQ(1, PlacedRadar::inits);
    EXPECT_TRUE(tower->SurvivesSceneLoads());

    EXPECT_EQ(tower->GetComponent<PlacedRadar>(), PlacedRadar::Instance());
    // The name a newly made node would have had.
    EXPECT_EQ(nullptr, player.GetWorld().FindNode("@Radar<1>"));
    EXPECT_EQ(1, PlacedRadar::inits);
}

TEST_F(MonoSingletonTest, ReadsEmptyForGoodOnceDestroyed) {
    Radar<2>* radar = Radar<2>::Instance();
    ASSERT_NE(nullptr, radar);
    EXPECT_EQ("@Radar<2>", radar->GetNode()->Name());
    engine::Destroy(radar->GetNode());
    // The frame lets the requested destruction take place before its effects are checked.
    player.RunFrame(0.02);
    EXPECT_EQ(1, Radar<2>::releases);

    // Counted after the node is gone, so a node made by either read, or by the frame between them,
    // would show up as a difference.
    const size_t nodes = player.GetWorld().NodeCount();
    EXPECT_EQ(nullptr, Radar<2>::Instance());
    player.RunFrame(0.02);
    EXPECT_EQ(nullptr, Radar<2>::Instance());
    EXPECT_EQ(nodes, player.GetWorld().NodeCount());
}

using NativeCoreMonoSingletonTest = ComponentSingletonTest;

class Gate : public QV::NativeCore::MonoSingleton::MonoSingleton<Gate> {
  public:
    void Init() override { ++inits; }
    void Release() override { ++(*releases); }
    int inits = 0;
    // Points to a counter outside the component, because the gate no longer exists when the count
    // is read. It must be set before the gate is destroyed, since Release writes through it.
    int* releases = nullptr;
};

TEST_F(NativeCoreMonoSingletonTest, MadeFoundAndReleasedThroughVirtualHooks) {
    Gate* gate = Gate::Instance();
    ASSERT_NE(nullptr, gate);
    EXPECT_EQ("@Gate", gate->GetNode()->Name());
    EXPECT_EQ(1, gate->inits);
    EXPECT_TRUE(gate->GetNode()->SurvivesSceneLoads());
    EXPECT_EQ(gate, Gate::Instance());

    int releases = 0;
    gate->releases = &releases;
    engine::Destroy(gate->GetNode());
    player.RunFrame(0.02);
    EXPECT_EQ(1, releases);
    EXPECT_EQ(nullptr, Gate::Instance());
    EXPECT_EQ(nullptr, player.GetWorld().FindNode("@Gate"));
}

}  // namespace
}  // namespace QVFramework
