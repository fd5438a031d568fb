// The preloader on a real bundle and catalog: registry, pacing, progress, instances, delayed destruction.

#include "assets/preload/ResourcePrealoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/tests/resource/AssetsWorld.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "frame/app/AppMain.h"
#include "frame/pool/GameObjectPool.h"

namespace QV::test {
namespace {

// The sizes may stay 0: the preloader raises them to its floors, so the default gives a pool with
// one instance.
PreloadConfig Pool(std::string path, int count = 0, int max = 0) {
    PreloadConfig c;
    c.path = std::move(path);
    c.type = PreloadConfig::kBuildPool;
    c.count = count;
    c.max = max;
    return c;
}
// No pool is built for such an entry; the asset is loaded and kept. `assetType` 0 is the default,
// and the sprite entry below passes kSpriteAsset instead.
PreloadConfig Cache(std::string path, int assetType = 0) {
    PreloadConfig c;
    c.path = std::move(path);
    c.type = PreloadConfig::kCacheAsset;
    c.assetType = assetType;
    return c;
}

// The preloader runs its loads as routines on the application root, which a process makes only once: each
// test that loads runs in a fresh process.
class ResourcePrealoderTest : public AssetsWorld {
  protected:
    // Looks the manager up on every call and dereferences it, so it must not be used after
    // QVFacade::UnInit.
    ObjectPoolManager& Pools() { return *ObjectPoolManager::Instance(); }
};

TEST_F(ResourcePrealoderTest, ListsNamingOnePathShareOneLoadAndThePool) {
    InFreshProcess([&] {
        const std::vector<PreloadConfig> list = {Pool(kShop)};
        int completes = 0;
        // This list starts the load and completes in the frame below. The next one finds its path
        // already registered, so the single completion counted before the frame is the second
        // list's.
        preloader->LoadConfig(
            list, [&] { ++completes; }, nullptr, 0);
        preloader->LoadConfig(
            list, [&] { ++completes; }, nullptr, 0);
        EXPECT_EQ(1, completes) << "nothing new in the second list: complete at once";
        // The count is one per list that names the path, not one per load.
        EXPECT_EQ(2, preloader->Registry().at(kShop).refCount);
        Frame();
        EXPECT_EQ(2, completes);
        ASSERT_TRUE(Pools().GetPool(kShop));

        int unloaded = 0;
        // The count goes from 2 to 1, so this list completes at once and nothing is released.
        preloader->UnloadConfig(
            list, [&] { ++unloaded; }, nullptr, 0);
        EXPECT_EQ(1, unloaded);
        EXPECT_TRUE(Pools().GetPool(kShop)) << "one list still holds it";
        EXPECT_NE(nullptr, rm->GetObject(kShop));
        // The count reaches 0: pool, asset and registry entry go together, within the call.
        preloader->UnloadConfig(
            list, [&] { ++unloaded; }, nullptr, 0);
        EXPECT_EQ(2, unloaded);
        EXPECT_FALSE(Pools().GetPool(kShop));
        EXPECT_EQ(nullptr, rm->FindAsset(kShop)) << "its one reference released";
        EXPECT_TRUE(preloader->Registry().empty());
    });
}

TEST_F(ResourcePrealoderTest, PoolSizesHaveFloors) {
    InFreshProcess([&] {
        struct Case {
            int count, max, init, largest;
        };
        // At least one instance is made, and the maximum is never below the number made. Count 0
        // gives 1 and 1; count 3 with maximum 2 gives 3 and 3; count 2 with maximum 5 stays as
        // asked.
        const Case cases[] = {{0, 0, 1, 1}, {3, 2, 3, 3}, {2, 5, 2, 5}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.count << "/" << c.max);
            preloader->LoadConfig({Pool(kCrate, c.count, c.max)}, nullptr, nullptr, 0);
            Frame();
            const auto pool = Pools().GetPool(kCrate);
            ASSERT_TRUE(pool);
            EXPECT_EQ(c.init, static_cast<int>(pool->AvailableObjects().size()));
            EXPECT_EQ(c.largest, pool->MaxSize());
            // The cases share one path. Without this the next list would find it registered and
            // keep the old pool with its old sizes.
            preloader->UnloadAll();
            EXPECT_FALSE(Pools().GetPool(kCrate));
            EXPECT_EQ(0, preloader->MaxLoadCount());
        }
    });
}

TEST_F(ResourcePrealoderTest, ProgressCountsFinishedEntriesAndCompletesInsteadOfOne) {
    InFreshProcess([&] {
        engine::LogCapture log;
        // Five entries, the last of which cannot be loaded. It must count as finished all the
        // same, or the batch would never complete.
        const std::vector<PreloadConfig> list = {Cache(kTitle), Cache(kIcon, PreloadConfig::kSpriteAsset),
                                                 Pool(kShop), Pool(kCrate), Cache("ui/missing.txt")};
        std::vector<float> progress;
        std::vector<std::string> events;
        preloader->LoadConfig(
            list, [&] { events.push_back("complete"); }, [&](float p) { progress.push_back(p); }, 0);
        Frame();
        // Each finished entry reports its share of the five: 1/5, 2/5, 3/5, 4/5. The fifth calls
        // complete instead of reporting 1, so a progress bar has to be filled from the completion
        // callback.
        EXPECT_EQ((std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f}), progress);
        EXPECT_EQ(std::vector<std::string>{"complete"}, events);
        EXPECT_TRUE(log.Contains(engine::LogType::Error,
                                 "[ResourcePreloader] Load Object Failed At: assets/ui/missing.txt"));

        // Only known paths: complete, then progress 1, within the call.
        progress.clear();
        // The missing file counts as known too: a failed path stays registered, and asking for it
        // again does not retry the load. This route does report 1, after complete.
        preloader->LoadConfig(
            list, [&] { events.push_back("again"); }, [&](float p) { progress.push_back(p); }, 0);
        EXPECT_EQ((std::vector<std::string>{"complete", "again"}), events);
        EXPECT_EQ(std::vector<float>{1.0f}, progress);

        // After UnloadAll the same list loads anew.
        preloader->UnloadAll();
        EXPECT_EQ(nullptr, rm->FindAsset(kTitle));
        preloader->LoadConfig(
            list, [&] { events.push_back("anew"); }, nullptr, 0);
        Frame();
        EXPECT_EQ("anew", events.back());
        EXPECT_NE(nullptr, rm->GetObject(kTitle));
    });
}

TEST_F(ResourcePrealoderTest, WithoutTheRootListsThatNeedItFailAtOnceAndLeaveTheRegistryAsItWas) {
    InFreshProcess([&] {
        const std::vector<PreloadConfig> shop = {Pool(kShop)};
        // Done while the root exists, so that shop is registered with a count of 1 before the root
        // is taken away.
        preloader->LoadConfig(shop, nullptr, nullptr, 0);
        Frame();
        ASSERT_TRUE(Pools().GetPool(kShop));
        engine::DestroyImmediate(AppMain::Instance()->GetNode());
        ASSERT_EQ(nullptr, AppMain::Instance());

        engine::LogCapture log;
        std::vector<std::string> calls;
        // The returned callback copies `what`, which is a parameter and gone once this helper
        // returns, and refers to `calls`, which outlives it.
        auto complete = [&](std::string what) { return [&calls, what] { calls.push_back(what); }; };
        // std::to_string writes six decimals, hence "known 1.000000" in the expected list.
        auto progress = [&](std::string what) {
            return [&calls, what](float p) { calls.push_back(what + " " + std::to_string(p)); };
        };
        // Lists that need no routine keep working.
        preloader->LoadConfig(shop, complete("known"), progress("known"), 0);
        // The count went to 2 with the list before and drops to 1 here. Nothing is released, so no
        // routine is needed.
        preloader->UnloadConfig(shop, complete("unload, one left"), progress("unload, one left"), 0);
        EXPECT_EQ(0u, log.Count(engine::LogType::Error));
        // The others are refused as a whole.
        preloader->LoadConfig({Pool(kCrate), Pool(kShop)}, complete("new"), progress("new"), 0);
        // This would take the count from 1 to 0 and so needs a release routine, which cannot run
        // without the root.
        preloader->UnloadConfig(shop, complete("unload, last"), progress("unload, last"), 0);
        EXPECT_TRUE(log.Contains(engine::LogType::Error,
                                 "[ResourcePreloader] LoadConfig failed: AppMain.Instance "
                                 "is null, the list is not loaded"));
        EXPECT_TRUE(log.Contains(engine::LogType::Error,
                                 "[ResourcePreloader] UnloadConfig failed: "
                                 "AppMain.Instance is null, the list is not released"));
        // Refused lists still call complete, so a waiting caller is not left hanging, but
        // completion alone does not prove that the list was loaded. They report no progress.
        EXPECT_EQ(
            (std::vector<std::string>{"known", "known 1.000000", "unload, one left", "new", "unload, last"}),
            calls);
        // Gives any work that was wrongly started a frame in which to show up.
        Frame();
        EXPECT_FALSE(preloader->Registry().contains(kCrate));
        EXPECT_FALSE(Pools().GetPool(kCrate));
        // The refused load also named shop, and the refused unload would have dropped it. The
        // count of 1 shows that neither changed the registry in part.
        EXPECT_EQ(1, preloader->Registry().at(kShop).refCount);
        EXPECT_TRUE(Pools().GetPool(kShop)) << "still registered: UnloadAll releases it";
    });
}

TEST_F(ResourcePrealoderTest, FrameGapPacesTheStarts) {
    InFreshProcess([&] {
        struct Case {
            int frameGap;
            std::vector<size_t> started;  // in the call, after one frame, after two
        };
        // The numbers are running totals for seven entries. A gap of 3 starts three per frame, so
        // 3, 6, then the last one makes 7; 0 starts all within the call; -1 starts one per frame.
        const Case cases[] = {{3, {3, 6, 7}}, {0, {7, 7, 7}}, {-1, {1, 2, 3}}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.frameGap);
            std::vector<PreloadConfig> list;
            // The gap is part of the path, so no case shares a path with another.
            for (int i = 1; i <= 7; ++i)
                list.push_back(Cache("gap" + std::to_string(c.frameGap) + "/e" + std::to_string(i)));
            // The asset count rises when a load starts, not when it finishes, so the difference
            // from this value tells how many were started.
            const size_t before = rm->AssetCount();
            std::vector<size_t> started;
            preloader->LoadConfig(list, nullptr, nullptr, c.frameGap);
            started.push_back(rm->AssetCount() - before);
            Frame();
            started.push_back(rm->AssetCount() - before);
            Frame();
            started.push_back(rm->AssetCount() - before);
            EXPECT_EQ(c.started, started);
            preloader->UnloadAll();
        }
    });
}

TEST_F(ResourcePrealoderTest, OddEntriesAndEmptyUnloadsFinishAtOnce) {
    InFreshProcess([&] {
        engine::LogCapture log;
        PreloadConfig odd = Cache("ui/odd");
        // A type that is neither pool nor cache: the entry gets a warning and starts no load.
        odd.type = 5;
        int completes = 0;
        preloader->LoadConfig(
            {odd}, [&] { ++completes; }, nullptr, 0);
        EXPECT_EQ(1, completes) << "an entry that loads nothing must not hold its batch";
        EXPECT_TRUE(
            log.Contains(engine::LogType::Warning, "[ResourcePreloader] Unknown preload type 5 at: ui/odd"));

        int unloaded = 0;
        // An empty list has nothing to wait for, so it must complete itself within the call.
        preloader->UnloadConfig(
            {}, [&] { ++unloaded; }, nullptr, 0);
        EXPECT_EQ(1, unloaded);
        // An unload while a batch is in flight never drives the counts below their floors.
        preloader->UnloadConfig({odd}, nullptr, nullptr, 0);
        // One load and two unloads, so this one asks for more than was taken. The checks pin the
        // range 0 <= LoadCount <= MaxLoadCount and leave the exact values open.
        preloader->UnloadConfig({odd}, nullptr, nullptr, 0);
        EXPECT_LE(0, preloader->LoadCount());
        EXPECT_LE(preloader->LoadCount(), preloader->MaxLoadCount());
    });
}

TEST_F(ResourcePrealoderTest, InstancesComeFromPoolsCopiesOrSyncLoads) {
    InFreshProcess([&] {
        // One instance waiting and room for two, so taking one empties the pool and giving it back
        // shows clearly.
        preloader->LoadConfig({Pool(kShop, 1, 2)}, nullptr, nullptr, 0);
        Frame();
        const auto pool = Pools().GetPool(kShop);
        ASSERT_TRUE(pool);
        ASSERT_EQ(1u, pool->AvailableObjects().size());
        engine::Node* pooled = preloader->CreateGameObject(kShop);
        ASSERT_NE(nullptr, pooled);
        EXPECT_EQ(0u, pool->AvailableObjects().size()) << "taken from the pool";
        EXPECT_EQ(preloader->Resroot(), pooled->Parent());
        EXPECT_EQ("ResRoot", preloader->Resroot()->Name());
        EXPECT_TRUE(preloader->Resroot()->SurvivesSceneLoads());

        // Not loaded, no pool: loaded synchronously and copied.
        engine::Node* copy = preloader->CreateGameObject(kCrate);
        ASSERT_NE(nullptr, copy);
        EXPECT_NE(nullptr, rm->GetObject(kCrate));
        engine::Node* second = preloader->CreateGameObject(kCrate);  // loaded: copied
        ASSERT_NE(nullptr, second);
        // One pooled and two copied instances: the preloader remembers those it hands out whatever
        // their source, and DestroyObject relies on that record.
        EXPECT_EQ(3u, preloader->InstanceCount());

        engine::LogCapture log;
        // The failed synchronous load ends as a null result, which callers have to check for.
        EXPECT_EQ(nullptr, preloader->CreateGameObject("ui/missing.prefab")) << "no error escapes";
        EXPECT_EQ(3u, preloader->InstanceCount()) << "nothing remembered";

        preloader->DestroyObject(pooled);
        EXPECT_EQ(1u, pool->AvailableObjects().size()) << "back to its pool";
        // The frame below destroys the node, so a Ref is needed to look at it afterwards.
        const engine::Ref<engine::Node> copyRef(copy);
        preloader->DestroyObject(copy);
        Frame();
        EXPECT_FALSE(copyRef) << "no pool for it: destroyed";
        // A copy goes back to a pool made after it was.
        Pools().CreatePool(kCrate, 1, 4, engine::TemplateAssets::Of(rm->GetObject(kCrate)));
        // Whether a pool exists is looked up when the instance is given back, not when it was
        // made. The new pool starts with one of its own, and this copy makes two.
        preloader->DestroyObject(second);
        EXPECT_EQ(2u, Pools().GetPool(kCrate)->AvailableObjects().size());

        preloader->DestroyObject(nullptr);
        EXPECT_TRUE(log.Contains(engine::LogType::Warning, "[ResPreloader] DestroyObject instance is null"));
        // Each of the three objects left the record when it was given back or destroyed, and the
        // null call changed nothing.
        EXPECT_EQ(0u, preloader->InstanceCount());
    });
}

// No list is loaded, so there is no pool for the path and the instance is destroyed at the end,
// not given back.
TEST_F(ResourcePrealoderTest, DelayDestroyHidesMainobjAndDestroysOnTheNinthPass) {
    engine::Node* x = preloader->CreateGameObject(kShop);
    ASSERT_NE(nullptr, x);
    engine::Node* mainobj = x->FindChild("mainobj");
    ASSERT_NE(nullptr, mainobj);
    const engine::Ref<engine::Node> xRef(x);
    // The delay is given in frames and kept in seconds at 30 per second, so 30 becomes 1.0.
    preloader->DelayDestroy(x, 30);
    EXPECT_FALSE(mainobj->ActiveSelf());
    // 300 frames would be 10 seconds. An object already waiting keeps its first delay, so the list
    // still has one entry of 1.0.
    preloader->DelayDestroy(x, 300);  // ignored
    ASSERT_EQ(1u, preloader->DelayDesList().size());
    EXPECT_FLOAT_EQ(1.0f, preloader->DelayDesList()[0].delay);
    // Eight passes of 0.125 s add up to exactly 1.0, with no rounding. The pass that uses up the
    // delay leaves the entry in the list; the pass after it acts on it.
    for (int pass = 1; pass <= 8; ++pass) Frame(0.125);
    EXPECT_EQ(1u, preloader->DelayDesList().size()) << "delay ran out on the 8th pass";
    Frame(0.125);
    EXPECT_TRUE(preloader->DelayDesList().empty());
    EXPECT_TRUE(mainobj->ActiveSelf()) << "shown again before it goes";
    // The entry has left the list, but the node is looked at after one more frame, when its
    // destruction has taken effect.
    player->RunFrame(0.125);
    EXPECT_FALSE(xRef);
}

TEST_F(ResourcePrealoderTest, UnInitTearsThePreloaderDownBeforeTheResourceManager) {
    InFreshProcess([&] {
        preloader->LoadConfig({Cache(kTitle)}, nullptr, nullptr, 0);
        Frame();
        // Refs, because UnInit destroys both nodes and plain pointers would dangle in the checks
        // below.
        const engine::Ref<engine::Node> resroot(preloader->Resroot());
        const engine::Ref<engine::Node> instance(preloader->CreateGameObject(kShop));
        ASSERT_TRUE(instance);
        // The preloader holds its assets in the resource manager, so it has to let go of them
        // while that manager still exists.
        QVFacade::UnInit();
        EXPECT_FALSE(resroot);
        EXPECT_FALSE(instance);
        EXPECT_EQ(nullptr, ResourcePrealoder::Instance());
        EXPECT_EQ(nullptr, ResourceManager::Instance());
        // Covers both ways of loading: the cached title from the list and the shop template that
        // CreateGameObject loaded synchronously. An asset left unreleased would keep its operation
        // in this count.
        EXPECT_EQ(0u, engine::Addressables::TrackedOperationCount());
    });
}

}  // namespace
}  // namespace QV::test
