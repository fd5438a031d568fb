/*
 * Checks the two ways a template asset becomes usable: parsing its JSON text through
 * TemplateAssets, and loading it by address through AssetReference. The first test follows one
 * asset from parse to copies to destruction, then feeds in assets that cannot give a template. The
 * second sends a load through a locator, a location and a provider, and completes it by running a
 * frame. Both keep a Player alive throughout, and the registrations made through static calls are
 * undone at the end.
 */
#include "engine/content/TemplateAssets.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/AssetReference.h"
#include "engine/addressables/ResourceLocator.h"
#include "engine/addressables/ResourceProvider.h"
#include "engine/content/Template.h"
#include "engine/core/Asset.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"

namespace engine {
namespace {

TEST(TemplateAssetsTest, TemplateAssetsParseOnceWhileTheAssetLives) {
    Log::SetConsoleEnabled(false);
    Player player;
    auto asset =
        std::make_shared<Asset>("Crate", "template", R"({"name": "Crate", "children": [{"name": "lid"}]})");
    Template* first = TemplateAssets::Of(asset.get());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, TemplateAssets::Of(asset.get())) << "parsed once";
    Node* parent = Node::Create("parent");
    Node* copy = TemplateAssets::Instantiate(asset.get(), parent);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(parent, copy->Parent());
    EXPECT_NE(nullptr, copy->FindChild("lid"));
    Node* ofNode = TemplateAssets::Instantiate(copy);  // a live node copies as it is
    ASSERT_NE(nullptr, ofNode);
    EXPECT_NE(nullptr, ofNode->FindChild("lid"));

    // This reference watches the template without keeping it alive: it reads as empty once Clear
    // has run, although it is still in scope.
    const Ref<Template> kept(first);
    asset->DestroyAsset();
    EXPECT_EQ(nullptr, TemplateAssets::Of(asset.get()));
    TemplateAssets::Clear();
    EXPECT_FALSE(kept);

    const auto text = std::make_shared<Asset>("notes", "text", "not a template");
    const auto broken = std::make_shared<Asset>("bad", "template", "{");
    // The three calls below log one error between them, so at least two of them answer null
    // without one. The null asset is tried after the count.
    LogCapture log;
    EXPECT_EQ(nullptr, TemplateAssets::Of(text.get()));
    EXPECT_EQ(nullptr, TemplateAssets::Instantiate(text.get()));
    EXPECT_EQ(nullptr, TemplateAssets::Of(broken.get()));
    EXPECT_EQ(1u, log.Count(LogType::Error));
    EXPECT_EQ(nullptr, TemplateAssets::Of(nullptr));
}

// Completes each load with the one asset it holds.
class OneAssetProvider : public ResourceProviderBase {
  public:
    OneAssetProvider() : ResourceProviderBase("One") {}
    // The handle receives a raw pointer; the member below owns the asset.
    void Provide(const ProvideHandle& handle) override { handle.Complete(asset.get(), true); }
    std::shared_ptr<Asset> asset = std::make_shared<Asset>("crate", "template", R"({"name": "Crate"})");
};

TEST(AssetReferenceTest, LoadsThroughItsOwnHandleOnce) {
    Log::SetConsoleEnabled(false);
    Player player;
    Addressables::AddResourceProvider(std::make_shared<OneAssetProvider>());
    auto map = std::make_shared<ResourceLocationMap>("refs");
    // "One" is the name OneAssetProvider gives its base class, which ties this location to it.
    map->Add("assets/crate", {std::make_shared<ResourceLocation>("crate", "crate", "One", nullptr,
                                                                 std::vector<LocationPtr>{})});
    Addressables::AddResourceLocator(map);

    AssetReference reference("assets/crate");
    EXPECT_TRUE(reference.RuntimeKeyIsValid());
    const OperationHandle handle = reference.LoadAssetAsync(nullptr);
    // Capturing starts after the first load, so the error found below comes from the second.
    LogCapture log;
    EXPECT_EQ(handle, reference.LoadAssetAsync(nullptr)) << "a second load answers the same handle";
    // The refused second load adds no reference, which is why the single ReleaseAsset below is
    // enough to make the handle invalid.
    EXPECT_EQ(1, handle.ReferenceCount());
    EXPECT_TRUE(log.Contains(LogType::Error,
                             "AssetReference 'assets/crate' is already loading or loaded; use its handle"));
    player.RunFrame(0.02);
    ASSERT_EQ(OperationStatus::Succeeded, handle.Status());
    EXPECT_NE(nullptr, handle.Result().Get<Asset>());
    reference.ReleaseAsset();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(reference.Handle().IsValid());
    reference.ReleaseAsset();  // nothing left: nothing happens

    Addressables::Reset();
    AsyncQueue::Clear();
}

}  // namespace
}  // namespace engine
