#pragma once
// A real content package for the resource tests: one bundle (a text, a sprite, two templates and a scene)
// and its binary catalog in a temporary streaming folder, installed through AddressablesManager, with the
// facade's managers made and a Player to drive frame by frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/InstallAssets.h"
#include "assets/addressables/AddressablesManager.h"
#include "assets/assetstools/BinaryWriter.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "assets/preload/ResourcePrealoder.h"
#include "assets/resource/ResourceManager.h"
#include "engine/addressables/Addressables.h"
#include "engine/addressables/CatalogEntry.h"
#include "engine/addressables/SceneProvider.h"
#include "engine/content/Application.h"
#include "engine/content/Bundle.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Scenes.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "frame/InstallFrame.h"
#include "frame/facade/QVFacade.h"
#include "frame/log/QVLog.h"
#include "frame/objects/SceneProxy.h"
#include "frame/pool/ObjectPoolManager.h"
#include "frame/tests/FreshProcess.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::test {

namespace fs = std::filesystem;

// Catalog keys, as the resource manager normalises them.
inline constexpr const char* kTitle = "assets/ui/title.txt";
inline constexpr const char* kIcon = "assets/ui/icon.png";
inline constexpr const char* kShop = "assets/ui/panels/shop.prefab";
inline constexpr const char* kCrate = "assets/fx/crate.prefab";
inline constexpr const char* kBattle = "assets/scenes/battle.scene";
inline constexpr const char* kTown = "assets/scenes/town.scene.json";

class AssetsWorld : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::ComponentRegistry::Register<SceneProxy>("SceneProxy");
        const fs::path bundles = root / "package" / "streaming" / "assetbundles";
        fs::create_directories(bundles);
        ASSERT_TRUE(engine::Application::Configure(root / "package", root / "data", {}));
        engine::Scenes::Reset();

        engine::BundleWriter writer("content");
        writer.AddAsset("title.txt", "text", "Hello from the bundle");
        writer.AddAsset("icon", "sprite", "icon-bytes");
        writer.AddAsset("Shop.prefab", "template", R"({"name": "Shop", "children": [{"name": "mainobj"}]})");
        writer.AddAsset("Crate.prefab", "template", R"({"name": "Crate"})");
        writer.AddAsset("display.json", "text", R"([{"id": 7, "path": "ui/Title.txt"}])");
        writer.AddAsset("battle.scene.json", "scene",
                        R"({"name": "battle", "nodes": [{"name": "BattleRoot", "components": [)"
                        R"({"type": "SceneProxy", "fields": {"sceneName": "battle"}}]}]})");
        writer.AddAsset("town.scene.json", "scene",
                        R"({"name": "town", "nodes": [{"name": "TownRoot", "components": [)"
                        R"({"type": "SceneProxy", "fields": {"sceneName": "town"}}]}]})");
        ASSERT_TRUE(writer.WriteToFile(bundles / "content.bundle"));
        auto asset = [](std::string id, std::string key, const engine::Type* type) {
            return engine::CatalogEntry{
                std::move(id), "NRBundledAssetProvider", {std::move(key)}, {"content.bundle"}, {}, type};
        };
        std::vector<engine::CatalogEntry> entries = {
            {"{streamingAssetsPath}/assetbundles/content.bundle",
             "NRAssetBundleProvider",
             {"content.bundle"},
             {},
             {},
             engine::EngineTypes::AssetBundleResource()},
            asset("title.txt", kTitle, engine::EngineTypes::TextAsset()),
            asset("icon", kIcon, engine::EngineTypes::Sprite()),
            asset("Shop.prefab", kShop, engine::EngineTypes::Template()),
            asset("Crate.prefab", kCrate, engine::EngineTypes::Template()),
            asset("display.json", "assets/artsres/configs/display.json", engine::EngineTypes::TextAsset()),
            {"battle.scene.json",
             std::string(engine::SceneProvider::kProviderId),
             {kBattle},
             {"content.bundle"},
             {},
             engine::EngineTypes::SceneInstance()},
            // Keyed by the file's whole name, as the content tool keys scenes.
            {"town.scene.json",
             std::string(engine::SceneProvider::kProviderId),
             {kTown},
             {"content.bundle"},
             {},
             engine::EngineTypes::SceneInstance()},
        };
        Asset::BinaryWriter out;
        Asset::CustomCatalogSerializer::CustomSerializeToStream(entries, out);
        std::ofstream(bundles / "customCatalog.bytes", std::ios::binary) << out.Bytes();

        player = std::make_unique<engine::Player>();
        bool ready = false;
        AddressablesManager::Init([&] { ready = true; });
        for (int i = 0; i < 3 && !ready; ++i) {
            player->RunFrame(0.02);
            AddressablesManager::Update();
        }
        ASSERT_TRUE(ready);
        ASSERT_TRUE(InstallFrame(engine::PackageSettings{}, nullptr) &&
                    InstallAssets(engine::PackageSettings{}, nullptr));
        QVFacade::Init();
        rm = QVFacade::ResMgr();
        preloader = QVFacade::ResPreloader();
        ASSERT_NE(nullptr, rm);
        ASSERT_NE(nullptr, preloader);
        ASSERT_NE(nullptr, ObjectPoolManager::Instance());
    }
    void TearDown() override {
        QVFacade::UnInit();
        engine::Addressables::Reset();
        engine::AsyncQueue::Clear();
        engine::Bundle::UnloadAll(true);
        engine::TemplateAssets::Clear();
        player.reset();
        engine::Scenes::Reset();
    }

    // For what a process does once: the application root, on which the preloader runs its loads, is made
    // once and never again after its world is gone, and prepared templates stay for the life of the process.
    // Runs `scenario` in a fresh process, with this world's tear-down there too (the process leaves by exit).
    void InFreshProcess(const std::function<void()>& scenario) {
        test::InFreshProcess([&] {
            scenario();
            TearDown();
        });
    }

    // One frame as the application root runs it: the engine's, then the facade's update.
    void Frame(double delta = 0.02) {
        player->RunFrame(delta);
        QVFacade::Update();
    }

    testsupport::TempFolder folder;
    const fs::path root = folder.Path();
    std::unique_ptr<engine::Player> player;
    ResourceManager* rm = nullptr;
    ResourcePrealoder* preloader = nullptr;
};

}  // namespace QV::test
