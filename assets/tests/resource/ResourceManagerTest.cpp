// The resource manager on a real bundle and catalog, driven frame by frame.

#include "assets/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "assets/tests/resource/AssetsWorld.h"
#include "engine/core/Asset.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/web/WebRequestWorker.h"
#include "frame/pool/ConfigAssetManager.h"
#include "tools/testsupport/LocalHttpServer.h"

namespace QV::test {
namespace {

using engine::EngineTypes;
using engine::OperationStatus;

// Checks how requests for one path share a record, when callbacks run, and what remains after a
// failure, an unload or a Destroy. Load callbacks append a Got to a vector owned by the test, so
// the vector's size tells how many have run and its order tells which. A test issues its requests,
// runs Frame() to let pending work finish, then reads the vector and the manager's records. An
// answer expected before any frame is asserted straight after the call. The path test at the end
// needs no world and uses static functions.
struct Got {
    std::string path;
    engine::Object* asset;
};

class ResourceManagerTest : public AssetsWorld {
  protected:
    // Captures the vector by reference, so it must outlive any callback still pending. TearDown
    // runs after the test body's locals are gone, so a test has to run its frames until the
    // answers are in.
    ResourceManager::AssetCallback Into(std::vector<Got>& got) {
        return [&got](const std::string& path, engine::Object* asset) { got.push_back({path, asset}); };
    }
};

TEST_F(ResourceManagerTest, MergesRequestsOntoOneRecordAndCountsReferences) {
    std::vector<Got> got;
    rm->LoadAsync("UI/Title.txt", EngineTypes::TextAsset(), Into(got));  // case and a missing "assets/"
    rm->LoadAsync("assets/ui/title.txt", EngineTypes::TextAsset(), Into(got));
    // Both spellings normalise to kTitle, so there is one record although two callbacks wait on
    // it.
    EXPECT_EQ(1u, rm->AssetCount());
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(nullptr, rm->GetObject(kTitle)) << "still loading";
    Frame();
    ASSERT_EQ(2u, got.size());
    for (const Got& g : got) {
        EXPECT_EQ(kTitle, g.path);
        ASSERT_NE(nullptr, g.asset);
        EXPECT_EQ("Hello from the bundle", dynamic_cast<engine::Asset*>(g.asset)->Text());
    }
    const auto record = rm->FindAsset(kTitle);
    ASSERT_TRUE(record);
    EXPECT_EQ(EAssetLoadStatus::Complete, record->LoadStatus());

    // Loaded: answered before LoadAsync returns.
    rm->LoadAsync(kTitle, EngineTypes::TextAsset(), Into(got));
    EXPECT_EQ(3u, got.size());
    // Three requests were made, two merged and one answered at once, and each holds a reference.
    // Two unloads leave 3 - 2 = 1, which keeps the record and its asset; the third brings it to 0.
    rm->Unload(kTitle);
    rm->Unload(kTitle);
    EXPECT_EQ(record, rm->FindAsset(kTitle)) << "one reference left";
    EXPECT_NE(nullptr, record->Asset());
    // Unload normalises its path as LoadAsync does, so another spelling releases the same record.
    rm->Unload("Assets/UI/Title.txt");
    EXPECT_EQ(nullptr, rm->FindAsset(kTitle));
    // The test still holds the record after the manager no longer finds it, which is how its reset
    // to Wait can be seen.
    EXPECT_EQ(EAssetLoadStatus::Wait, record->LoadStatus());

    // The record went back to the recycler: the next path gets it.
    rm->LoadAsync(kIcon, EngineTypes::Sprite(), Into(got));
    EXPECT_EQ(record, rm->FindAsset(kIcon));
    EXPECT_EQ(kIcon, record->AssetPath());
}

TEST_F(ResourceManagerTest, TheFirstRequestsTypeDecides) {
    std::vector<Got> got;
    rm->LoadAsync(kIcon, EngineTypes::Sprite(), Into(got));
    // Asks for the wider Object type while the Sprite load is pending. It joins the existing
    // record instead of starting a load of its own, so the record keeps Sprite and both callers
    // receive the same object.
    rm->LoadAsync(kIcon, EngineTypes::Object(), Into(got));
    Frame();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(EngineTypes::Sprite(), rm->FindAsset(kIcon)->AssetType());
    EXPECT_EQ(got[0].asset, got[1].asset);
    EXPECT_EQ(EngineTypes::Sprite(), engine::TypeRegistry::TypeOf(got[1].asset));
}

TEST_F(ResourceManagerTest, RequestsWithoutPathTypeOrCallbackDoNothing) {
    std::vector<Got> got;
    rm->LoadAsync("", EngineTypes::TextAsset(), Into(got));
    rm->LoadAsync(kTitle, nullptr, Into(got));
    rm->LoadAsync(kTitle, EngineTypes::TextAsset(), nullptr);
    EXPECT_EQ(nullptr, rm->LoadSync("", EngineTypes::TextAsset()));
    EXPECT_EQ(nullptr, rm->LoadSync(kTitle, nullptr));
    // An unknown display id is the empty path.
    rm->LoadAsync(424242, EngineTypes::TextAsset(), Into(got));
    EXPECT_EQ(nullptr, rm->LoadSync(424242, EngineTypes::TextAsset()));
    rm->Unload(424242);
    // Gives a wrongly queued load the chance to call back; without this frame the empty vector
    // would prove little.
    Frame();
    EXPECT_TRUE(got.empty());
    // A refused request leaves no record behind, even for kTitle, which the catalog does hold.
    EXPECT_EQ(0u, rm->AssetCount());
}

TEST_F(ResourceManagerTest, AFailedLoadEndsInErrorAndTheNextRequestLoadsAgain) {
    engine::LogCapture log;
    std::vector<Got> got;
    rm->LoadAsync("ui/missing.txt", EngineTypes::TextAsset(), Into(got));
    Frame();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("assets/ui/missing.txt", got[0].path);
    EXPECT_EQ(nullptr, got[0].asset);
    // The failed record stays findable in Error instead of being removed; the next request relies
    // on this state to know that it must load again.
    EXPECT_EQ(EAssetLoadStatus::Error, rm->FindAsset("assets/ui/missing.txt")->LoadStatus());
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[AssetObject:LoadComplete] load failed, objectAsset: assets/ui/missing.txt"));

    rm->LoadAsync("ui/missing.txt", EngineTypes::TextAsset(), Into(got));
    // The message says that the last load of this path failed and that it is being loaded again.
    // It is logged inside LoadAsync, before a frame has run.
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[ResMgr:LoadAsync] assetPath: assets/ui/missing.txt 上次加载出错了，重新加载"));
    Frame();
    // The second request gets its own null answer from the new load, and the first callback is not
    // run again: 1 + 1 = 2.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(nullptr, got[1].asset);
}

TEST_F(ResourceManagerTest, LoadSyncFailsLoggedAndASuccessCompletesAFreshRecord) {
    engine::LogCapture log;
    EXPECT_EQ(nullptr, rm->LoadSync("ui/missing.txt", EngineTypes::TextAsset()));
    EXPECT_TRUE(log.Contains(
        engine::LogType::Error,
        "[AddressableLoader:LoadAssetSync] LoadAssetSync failed with path assets/ui/missing.txt"));
    // A failed LoadSync still leaves a record, but in Wait, unlike the asynchronous failure, which
    // ends in Error.
    EXPECT_EQ(EAssetLoadStatus::Wait, rm->FindAsset("assets/ui/missing.txt")->LoadStatus())
        << "left as it was";

    engine::Object* title = rm->LoadSync(kTitle, EngineTypes::TextAsset());
    ASSERT_NE(nullptr, title);
    std::vector<Got> got;
    // No Frame() follows: the synchronous load has already completed the record, so the callback
    // runs inside this call.
    rm->LoadAsync(kTitle, EngineTypes::TextAsset(), Into(got));
    ASSERT_EQ(1u, got.size()) << "complete: answered at once";
    EXPECT_EQ(title, got[0].asset);
}

TEST_F(ResourceManagerTest, MergedInstantiateGivesEveryEarlyCallerTheSameCopy) {
    std::vector<Got> got;
    rm->LoadAsyncAndInstaniate("ui/panels/Shop.prefab", Into(got));
    rm->LoadAsyncAndInstaniate("UI/Panels/Shop.prefab", Into(got));
    // Requests are merged by normalised path, so two spellings make one pending instantiation.
    // Both callbacks then receive the same node, not a copy each.
    EXPECT_EQ(1u, rm->PendingInstantiateCount());
    Frame();
    ASSERT_EQ(2u, got.size());
    ASSERT_NE(nullptr, got[0].asset);
    EXPECT_EQ(got[0].asset, got[1].asset);
    auto* copy = dynamic_cast<engine::Node*>(got[0].asset);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("Shop(Clone)", copy->Name());
    EXPECT_EQ(0u, rm->PendingInstantiateCount());

    // Merging lasts only while an instantiation is pending. The template is loaded by now, so this
    // call makes a separate node and answers before it returns.
    rm->LoadAsyncAndInstaniate("ui/panels/Shop.prefab", Into(got));  // a new request, a new copy
    ASSERT_EQ(3u, got.size());
    EXPECT_NE(nullptr, got[2].asset);
    EXPECT_NE(got[0].asset, got[2].asset);

    engine::LogCapture log;
    rm->LoadAsyncAndInstaniate("ui/panels/missing.prefab", Into(got));
    rm->LoadAsyncAndInstaniate("ui/panels/missing.prefab", Into(got));
    Frame();
    // Merged callers are each told of a failure too: 3 earlier answers + 2 nulls = 5.
    ASSERT_EQ(5u, got.size());
    EXPECT_EQ(nullptr, got[3].asset);
    EXPECT_EQ(nullptr, got[4].asset);
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[ResMgr:LoadAsyncComplete] obj is null: assets/ui/panels/missing.prefab"));
}

TEST_F(ResourceManagerTest, CopiesAndLookups) {
    engine::LogCapture log;
    QVLog::SetLogType(3);
    // With no record for the path, the form without a parent logs an error and the form with a
    // parent argument logs a warning, even when that parent is null. Both messages carry the path
    // as the caller wrote it, not the normalised one.
    EXPECT_EQ(nullptr, rm->GetInstanceObj("ui/panels/Shop.prefab"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[ResMgr:GetInstanceObj] No Asset loaded path : ui/panels/Shop.prefab"));
    EXPECT_EQ(nullptr, rm->GetInstanceObj("ui/panels/Shop.prefab", nullptr));
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "[ResMgr:GetInstanceObj] No Asset loaded path : ui/panels/Shop.prefab"));
    EXPECT_EQ(nullptr, rm->GetObject("ui/panels/Shop.prefab"));

    // Loading: nothing to copy yet, and no engine error reaches the caller.
    std::vector<Got> got;
    rm->LoadAsync(kShop, ResourceManager::GameObjectType(), Into(got));
    log.Clear();
    // A record now exists but has no asset, so the lookups still give null and the log says "Asset
    // is null" instead of "No Asset loaded".
    EXPECT_EQ(nullptr, rm->GetObject(kShop));
    EXPECT_EQ(nullptr, rm->GetInstanceObj(kShop));
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             std::string("[ResMgr:GetInstanceObj] Asset is null : ") + kShop));
    EXPECT_EQ(nullptr, rm->GetInstanceObj(kShop, nullptr));
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             std::string("[ResMgr:GetInstanceObj] Asset is null : ") + kShop));

    Frame();
    engine::Node* parent = engine::Node::Create("parent");
    engine::Node* free = rm->GetInstanceObj(kShop);
    engine::Node* under = rm->GetInstanceObj(kShop, parent);
    ASSERT_NE(nullptr, free);
    ASSERT_NE(nullptr, under);
    EXPECT_EQ(nullptr, free->Parent());
    EXPECT_EQ(parent, under->Parent());
    EXPECT_NE(nullptr, under->FindChild("mainobj"));
    // GetObject hands out the loaded template itself, the same pointer the load callback got,
    // whereas GetInstanceObj makes copies.
    EXPECT_EQ(got[0].asset, rm->GetObject(kShop));
    QVLog::SetLogType(2);

    // The folder and the extension are dropped and the case is kept, so this is not the normalised
    // path's name.
    EXPECT_EQ("Shop", ResourceManager::GetAssetName("ui/panels/Shop.prefab"));
    EXPECT_EQ("title", ResourceManager::GetAssetName("title.txt"));
    EXPECT_EQ("", rm->GetAssetName(424242));
}

TEST_F(ResourceManagerTest, DisplayIdsLoadByTheirTablePath) {
    ConfigAssetManager* table = ConfigAssetManager::Instance();
    ASSERT_NE(nullptr, table);
    // The display table itself loads through the resource manager, and unloads after.
    bool filled = false;
    table->LoadDisplay([&] { filled = true; });
    Frame();
    ASSERT_TRUE(filled);
    // The table keeps the path as its file spells it; the later load by id 7 normalises
    // "ui/Title.txt" to kTitle.
    EXPECT_EQ("ui/Title.txt", table->GetAssetPath(7));
    EXPECT_EQ(nullptr, rm->FindAsset("assets/artsres/configs/display.json"));

    std::vector<Got> got;
    rm->LoadAsync(7, EngineTypes::TextAsset(), Into(got));
    // The name comes from the table's path, so it is available while the asset is still loading.
    EXPECT_EQ("Title", rm->GetAssetName(7));
    Frame();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(kTitle, got[0].path);
    EXPECT_EQ(got[0].asset, rm->LoadSync(7, EngineTypes::TextAsset()));
    // One unload for the LoadAsync and one for the LoadSync, after which the record is gone.
    rm->Unload(7);
    rm->Unload(7);
    EXPECT_EQ(nullptr, rm->FindAsset(kTitle));
}

// The key ends in "town.scene.json" while the proxy in the scene is named "town". Dropping only
// ".json" would leave "town.scene", which matches no proxy.
TEST_F(ResourceManagerTest, ASceneFileKeyedByItsWholeNameFindsItsProxy) {
    SceneProxy* got = nullptr;
    rm->LoadSceneByPath(
        "scenes/town.scene.json", [&](SceneProxy* proxy, OperationStatus) { got = proxy; }, nullptr,
        engine::LoadMode::Additive);
    Frame();
    ASSERT_NE(nullptr, got) << "the scene file's suffix is dropped whole";
    EXPECT_EQ("town", got->sceneName);
}

TEST_F(ResourceManagerTest, ScenesLoadOnceAnswerFromTheKeptProxyAndUnloadOnce) {
    struct SceneGot {
        SceneProxy* proxy;
        OperationStatus status;
    };
    std::vector<SceneGot> loads;
    std::vector<float> progress;
    auto onLoad = [&](SceneProxy* proxy, OperationStatus status) { loads.push_back({proxy, status}); };
    rm->LoadSceneByPath(
        "scenes/Battle.scene", onLoad, [&](float p) { progress.push_back(p); }, engine::LoadMode::Additive);
    // Joins the load in progress: both callbacks run when it ends, and the world holds a single
    // proxy.
    rm->LoadSceneByPath("scenes/Battle.scene", onLoad, nullptr, engine::LoadMode::Additive);
    const auto record = rm->FindScene(kBattle);
    ASSERT_TRUE(record);
    EXPECT_EQ(EAssetLoadStatus::Loading, record->LoadStatus());
    // Runs the facade's update without an engine frame, so progress is reported while the scene is
    // still loading. Only the first request passed a progress callback, hence one call.
    QVFacade::Update();  // the record sits in the update list while it loads
    EXPECT_EQ(1u, progress.size());
    Frame();
    ASSERT_EQ(2u, loads.size());
    ASSERT_NE(nullptr, loads[0].proxy);
    EXPECT_EQ("battle", loads[0].proxy->sceneName);
    EXPECT_EQ(OperationStatus::Succeeded, loads[1].status);
    EXPECT_EQ(1u, player->GetWorld().FindAll<SceneProxy>(false).size()) << "loaded once";

    rm->LoadSceneByPath(kBattle, onLoad, nullptr, engine::LoadMode::Additive);
    ASSERT_EQ(3u, loads.size()) << "answered at once";
    EXPECT_EQ(loads[0].proxy, loads[2].proxy);
    EXPECT_EQ(OperationStatus::Succeeded, loads[2].status);
    const size_t progressCalls = progress.size();
    Frame();
    EXPECT_EQ(progressCalls, progress.size()) << "out of the update list once loaded";

    std::vector<OperationStatus> unloads;
    rm->UnloadSceneByAssetPath(kBattle, [&](OperationStatus s) { unloads.push_back(s); });
    // The second request joins the unload already under way, and both callbacks get the same
    // status.
    rm->UnloadSceneByAssetPath(kBattle, [&](OperationStatus s) { unloads.push_back(s); });
    for (int i = 0; i < 3 && unloads.size() < 2; ++i) Frame();
    ASSERT_EQ(2u, unloads.size());
    EXPECT_EQ(OperationStatus::Succeeded, unloads[0]);
    EXPECT_EQ(unloads[0], unloads[1]);
    // The unload callbacks may run before the record is removed, so one more frame passes before
    // the lookup.
    Frame();
    EXPECT_EQ(nullptr, rm->FindScene(kBattle)) << "the released handle removed the record";
    EXPECT_EQ(0u, player->GetWorld().FindAll<SceneProxy>(false).size());
    rm->UnloadSceneByAssetPath(kBattle, [&](OperationStatus s) { unloads.push_back(s); });
    EXPECT_EQ(2u, unloads.size()) << "no record: ignored";
}

TEST_F(ResourceManagerTest, AnUnloadDuringTheLoadWaitsForItsEnd) {
    std::vector<OperationStatus> unloads;
    int loaded = 0;
    rm->LoadSceneByPath(
        kBattle, [&](SceneProxy*, OperationStatus) { ++loaded; }, nullptr, engine::LoadMode::Additive);
    // Asked for while the record is still loading. The load runs to its end and its callback is
    // still called once; only then is the scene unloaded, which is why the loop allows several
    // frames.
    rm->UnloadSceneByAssetPath(kBattle, [&](OperationStatus s) { unloads.push_back(s); });
    for (int i = 0; i < 4 && unloads.empty(); ++i) Frame();
    EXPECT_EQ(1, loaded);
    ASSERT_EQ(1u, unloads.size());
    EXPECT_EQ(OperationStatus::Succeeded, unloads[0]) << "the loaded scene was unloaded";
    EXPECT_EQ(0u, player->GetWorld().FindAll<SceneProxy>(false).size());

    // A failed load: the waiting unload gets the failed status.
    engine::LogCapture log;
    std::vector<OperationStatus> failedLoad;
    rm->LoadSceneByPath(
        "scenes/missing.scene",
        [&](SceneProxy* p, OperationStatus s) {
            EXPECT_EQ(nullptr, p);
            failedLoad.push_back(s);
        },
        nullptr, engine::LoadMode::Additive);
    rm->UnloadSceneByAssetPath("scenes/missing.scene", [&](OperationStatus s) { unloads.push_back(s); });
    Frame();
    ASSERT_EQ(1u, failedLoad.size());
    EXPECT_EQ(OperationStatus::Failed, failedLoad[0]);
    // There is no scene to unload, so the waiting callback is answered in the frame in which the
    // load fails: 1 earlier status + 1 = 2.
    ASSERT_EQ(2u, unloads.size());
    EXPECT_EQ(OperationStatus::Failed, unloads[1]);
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error,
                     "[SceneObject:LoadComplete] load failed, sceneAsset: assets/scenes/missing.scene"));
}

TEST_F(ResourceManagerTest, CreateTwiceReplacesAndDestroyReleasesWhatIsTracked) {
    engine::LogCapture log;
    std::vector<Got> got;
    rm->LoadAsync(kTitle, EngineTypes::TextAsset(), Into(got));
    Frame();
    ASSERT_EQ(1u, got.size());
    const auto record = rm->FindAsset(kTitle);

    // A second Create logs an error yet still replaces the instance. rm keeps pointing to the
    // first manager, whose asset is loaded and which is destroyed below.
    std::shared_ptr<ResourceManager> second = ResourceManager::Create();
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[ResourceManager] This method only allows QVMain to call once"));
    EXPECT_EQ(second.get(), ResourceManager::Instance());

    log.Clear();
    // Makes sure something is tracked beforehand, so that the zero after Destroy means a release
    // took place.
    ASSERT_LT(0u, engine::Addressables::TrackedOperationCount());
    rm->Destroy();
    EXPECT_EQ(0u, engine::Addressables::TrackedOperationCount());
    size_t lines = 0;
    for (const auto& line : log.Lines())
        if (line.text.find("  reference count ") != std::string::npos) ++lines;
    // The bound comes first: at least one line must report a reference count, since the title was
    // never unloaded.
    EXPECT_LE(1u, lines);
    EXPECT_EQ(0u, rm->AssetCount());
    EXPECT_EQ(EAssetLoadStatus::Wait, record->LoadStatus());
}

TEST_F(ResourceManagerTest, LoadTextReadsALocalFileAndStaysSilentOnAFailure) {
    // The folder name holds a space, so the path has to be escaped on its way to a URI for the
    // file to be found.
    const fs::path file = root / "notes dir" / "hello.txt";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "text from a file";
    std::vector<std::string> texts;
    rm->LoadText(file.string(), [&](const std::string& text) { texts.push_back(text); });

    engine::LogCapture log;
    // Nothing listens on this port, so the request fails. The callback must not run; if it did, it
    // would add a second text and break the count below.
    rm->LoadText("http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/x",
                 [&](const std::string& text) { texts.push_back("unexpected: " + text); });
    // A bound only a fault reaches, in real time: the number of frames depends on the worker's pace.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine::WebRequestWorker::Of(*player)->PendingCount() > 0 &&
           std::chrono::steady_clock::now() < deadline) {
        // Waits up to 200 ms of real time for the worker, then runs a frame so that results can be
        // delivered on the player's side.
        engine::WebRequestWorker::Of(*player)->WaitForFinished(std::chrono::milliseconds(200));
        Frame();
    }
    // The loop stops once nothing is pending; one more frame lets a callback that is still due run
    // before the texts are counted.
    Frame();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("text from a file", texts[0]);
    // The caller hears nothing of the failure, but the log must hold at least one error.
    EXPECT_LE(1u, log.Count(engine::LogType::Error));
}

TEST(ResourceManagerPathTest, NormalisesAndNamesPaths) {
    struct Case {
        const char* in;
        const char* path;
    };
    // Paths are lower-cased, and "assets/" is put in front unless the path already contains it.
    // The third case has it in the middle and stays as it is; the empty path becomes the bare
    // prefix.
    const Case cases[] = {
        {"UI/Title.txt", "assets/ui/title.txt"},
        {"Assets/UI/Title.txt", "assets/ui/title.txt"},
        {"art/assets/x.png", "art/assets/x.png"},  // "assets/" anywhere
        {"", "assets/"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.path, ResourceManager::GetAssetPath(c.in)) << c.in;
    // A local path gets the file scheme and its space becomes "%20", while an address that already
    // has a scheme comes back unchanged, query included.
    EXPECT_EQ("file:///tmp/a%20b/c.txt", ResourceManager::ToAbsoluteUri("/tmp/a b/c.txt"));
    EXPECT_EQ("https://example.test/x?y=1", ResourceManager::ToAbsoluteUri("https://example.test/x?y=1"));
}

}  // namespace
}  // namespace QV::test
