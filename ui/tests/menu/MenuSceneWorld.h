/*
 * Sets up a player, an addressable system and a root node for each menu or scene test and takes
 * them down again. A load travels from a key through the location map to the provider named there,
 * which completes it with a result or an error, and the outcome reaches the test as Frame() runs
 * the player. The services are singletons, so SetUp and TearDown both empty them.
 */
#pragma once
// The addressable system with a provider of panel templates that the test fills (a key without a template
// fails its load) and the scenes of a temporary application package, the menu and scene services emptied,
// and a frame loop to drive.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/ResourceLocation.h"
#include "engine/addressables/ResourceLocator.h"
#include "engine/addressables/ResourceProvider.h"
#include "engine/addressables/SceneProvider.h"
#include "engine/content/Application.h"
#include "engine/content/Bundle.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/content/EngineComponents.h"
#include "engine/content/Scenes.h"
#include "engine/core/Asset.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/RectTransform.h"
#include "tools/testsupport/TempFolder.h"
#include "ui/menu/MenuManager.h"
#include "ui/menu/SceneManager.h"
#include "ui/sorting/RendererSortingOrderModifier.h"
#include "ui/sorting/SoringOrderGroup.h"

namespace QV::UIFramework::testing_support {

// Looks the template up when the load is served, not when the key is registered, so a key that
// failed once succeeds after GivePanel adds its template.
class PanelProvider : public engine::ResourceProviderBase {
  public:
    PanelProvider() : ResourceProviderBase("Panels") {}
    void Provide(const engine::ProvideHandle& handle) override {
        auto it = templates.find(handle.Location()->InternalId());
        if (it == templates.end())
            handle.Complete(nullptr, false,
                            {"no panel " + handle.Location()->InternalId(), handle.Location()});
        else
            handle.Complete(it->second.get(), true);
    }
    // Owns the assets: the handle is completed with a bare pointer, so an entry has to stay as
    // long as a load made from it is in use.
    std::map<std::string, std::shared_ptr<engine::Asset>> templates;
};

class MenuSceneTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
        engine::ComponentRegistry::Register<SoringOrderGroup>("SoringOrderGroup");
        engine::ComponentRegistry::Register<RendererSortingOrderModifier>("RendererSortingOrderModifier");
        MenuManager::Instance().Dispose();
        SceneManager::Instance().Dispose();
        folder.Write("pkg/scenes/hud.scene.json", R"({"name": "hud", "nodes": [{"name": "Hud"}]})");
        engine::Application::Configure(folder.Path() / "pkg", folder.Path() / "data", {});
        engine::Scenes::Reset();
        player = std::make_unique<engine::Player>();
        provider = std::make_shared<PanelProvider>();
        engine::Addressables::AddResourceProvider(provider);
        map = std::make_shared<engine::ResourceLocationMap>("menus");
        engine::Addressables::AddResourceLocator(map);
        // These keys all get a location, even panels/broken, so that its load gets as far as the
        // provider and fails there rather than at the lookup.
        for (const char* key : {"panels/shop", "panels/bag", "panels/broken"})
            map->Add(key, {std::make_shared<engine::ResourceLocation>(key, key, "Panels", nullptr)});
        // The package has no scene called missing, so that key resolves and its load then fails.
        for (const char* key : {"hud", "missing"})
            map->Add(key, {std::make_shared<engine::ResourceLocation>(
                              key, key, std::string(engine::SceneProvider::kProviderId),
                              engine::EngineTypes::SceneInstance())});
        // A panel whose group sorts a renderer 5 above the menu's order.
        GivePanel("panels/shop", "Shop");
        GivePanel("panels/bag", "Bag");
        root = engine::RectTransform::CreateNode("root");
    }
    void TearDown() override {
        // The services go first, while the addressable system they loaded through is still set up;
        // the player goes once the queue has been cleared.
        MenuManager::Instance().Dispose();
        SceneManager::Instance().Dispose();
        engine::Addressables::Reset();
        engine::AsyncQueue::Clear();
        engine::Bundle::UnloadAll(true);
        player.reset();
        engine::Scenes::Reset();
        engine::Log::SetConsoleEnabled(true);
    }
    // The rect is centred at 10 x 10 so that a test can see the manager stretch it over the root;
    // a second call for a key replaces its template.
    void GivePanel(const std::string& key, const std::string& name) {
        provider->templates[key] = std::make_shared<engine::Asset>(
            key, "template",
            R"({"name": ")" + name +
                R"(", "rect": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [10, 10]},
                "components": [{"type": "SoringOrderGroup"}],
                "children": [{"name": "Art", "components": [{"type": "Renderer"},
                    {"type": "RendererSortingOrderModifier", "fields": {"order": 5}}]}]})");
    }
    void Frame() { player->RunFrame(0.02); }

    testsupport::TempFolder folder;
    std::unique_ptr<engine::Player> player;
    std::shared_ptr<PanelProvider> provider;
    std::shared_ptr<engine::ResourceLocationMap> map;
    engine::Node* root = nullptr;
};

}  // namespace QV::UIFramework::testing_support
