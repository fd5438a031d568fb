// Loads whose dependencies loop back to themselves, through every front door: they fail as loads the
// addressable system cannot make do, never by exhausting the stack or by waiting for ever.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/addressables/AddressablesManager.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "assets/resource/ResourceManager.h"
#include "assets/tests/resource/AssetsWorld.h"
#include "engine/core/Node.h"

namespace QV::test {
namespace {

using engine::EngineTypes;
using Location = Asset::CustomCatalogSerializer::CompactLocation;

// A locator whose locations find their dependencies in it, as the binary catalog's do, but made by hand so
// that it can hold what the catalog reader refuses: "assets/loop/self.prefab" depends on a key that lists
// itself; "assets/loop/a.txt" and "assets/loop/b.txt" depend on each other.
struct LoopingLocator {
    LoopingLocator() {
        const std::weak_ptr<const engine::ResourceLocationMap> weak = map;
        auto make = [&](const std::string* id, const std::string* dependency, const std::string* key,
                        const engine::Type* type) {
            return std::make_shared<Location>(weak, id, &provider, dependency, nullptr, nullptr, 7, key,
                                              type);
        };
        const engine::LocationPtr self = make(&crate, &selfKey, &selfKey, EngineTypes::Template());
        const engine::LocationPtr a = make(&title, &bKey, &aKey, EngineTypes::TextAsset());
        const engine::LocationPtr b = make(&title, &aKey, &bKey, EngineTypes::TextAsset());
        map->Add(selfKey, {self});
        map->Add(aKey, {a});
        map->Add(bKey, {b});
    }

    std::shared_ptr<engine::ResourceLocationMap> map = std::make_shared<engine::ResourceLocationMap>("loops");
    const std::string provider = "NRBundledAssetProvider";
    const std::string crate = "Crate.prefab";
    const std::string title = "title.txt";
    const std::string selfKey = "assets/loop/self.prefab";
    const std::string aKey = "assets/loop/a.txt";
    const std::string bKey = "assets/loop/b.txt";
};

class DependencyCycleTest : public AssetsWorld {
  protected:
    void SetUp() override {
        AssetsWorld::SetUp();
        engine::Addressables::AddResourceLocator(loops.map);
    }

    LoopingLocator loops;
};

TEST_F(DependencyCycleTest, SynchronousLoadsFailAndReturn) {
    const size_t operations = engine::Addressables::TrackedOperationCount();
    for (const char* path : {"loop/self.prefab", "loop/a.txt", "loop/b.txt"}) {
        SCOPED_TRACE(path);
        const LoadedAsset loaded = AddressablesManager::LoadAssetSync(std::string(path), nullptr);
        EXPECT_NE(AddressablesManager::InvalidHandleId, loaded.handleId) << "mapped until released";
        EXPECT_FALSE(loaded.resource);
        AddressablesManager::ReleaseAsset(loaded.handleId);
    }
    const LoadedGameObject instance = AddressablesManager::InstantiateSync(std::string("loop/self.prefab"));
    EXPECT_FALSE(instance.resource);
    AddressablesManager::ReleaseGameObject(instance.handleId);
    EXPECT_EQ(operations, engine::Addressables::TrackedOperationCount()) << "the loops were let go";

    engine::LogCapture log;
    EXPECT_EQ(nullptr, rm->LoadSync("loop/a.txt", EngineTypes::TextAsset()));
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error,
                     "[AddressableLoader:LoadAssetSync] LoadAssetSync failed with path assets/loop/a.txt"));
    // The rest of the catalog still loads.
    EXPECT_NE(nullptr, rm->LoadSync(kTitle, EngineTypes::TextAsset()));
}

TEST_F(DependencyCycleTest, AsynchronousLoadsCallBackWithNothing) {
    std::vector<std::string> calls;
    AddressablesManager::LoadAssetAsync(
        std::string("loop/self.prefab"),
        [&](engine::Object* asset) { calls.push_back(asset == nullptr ? "asset null" : "asset"); }, nullptr);
    AddressablesManager::InstantiateAsync(std::string("loop/self.prefab"), [&](engine::Node* node) {
        calls.push_back(node == nullptr ? "instance null" : "instance");
    });
    rm->LoadAsync("loop/b.txt", EngineTypes::TextAsset(),
                  [&](const std::string& path, engine::Object* asset) {
                      calls.push_back(path + (asset == nullptr ? " null" : ""));
                  });
    for (int frame = 0; frame < 20 && calls.size() < 3; ++frame) {
        Frame();
        AddressablesManager::Update();
    }
    EXPECT_EQ((std::vector<std::string>{"assets/loop/b.txt null", "asset null", "instance null"}), calls);
}

}  // namespace
}  // namespace QV::test
