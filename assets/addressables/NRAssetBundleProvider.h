#pragma once
// The client's bundle provider: opens the bundle file behind a bundle location from local files only (the
// downloaded copy or the packaged one, as WDownload::GetAssetPath chooses), and reports a missing bundle to
// the log service and in the preference "BundleMissingKey".

#include <memory>
#include <string>
#include <string_view>

#include "engine/addressables/OperationResult.h"
#include "engine/addressables/ResourceLocation.h"
#include "engine/addressables/ResourceProvider.h"
#include "engine/content/Bundle.h"

namespace engine {
class AssetLoadRequest;
class BundleOpenRequest;
}  // namespace engine

namespace QV {

// One bundle load. Kept alive by the load's result once it succeeds; the provider unloads it on release.
class AssetBundleResource : public engine::IAssetBundleResource,
                            public std::enable_shared_from_this<AssetBundleResource> {
  public:
    void Start(const engine::ProvideHandle& provideHandle);

    // Takes (and keeps) the open request's bundle, which finishes the open now; empty when it failed.
    engine::Ref<engine::Bundle> GetAssetBundle() override;
    // The request loading every asset of the bundle ahead, when the location's options ask for it; null
    // once it finished, without a bundle, or when they do not.
    std::shared_ptr<engine::AssetLoadRequest> GetAssetPreloadRequest();
    float PercentComplete() const;
    bool WaitForCompletionHandler();
    // Unloads the bundle with every object loaded from it.
    void Unload();

    const std::string& TransformedInternalId() const { return m_TransformedInternalId; }

  private:
    void BeginOperation();
    void LocalRequestOperationCompleted();
    void CompleteMissing();

    engine::Ref<engine::Bundle> m_AssetBundle;
    std::shared_ptr<engine::BundleOpenRequest> m_RequestOperation;
    std::shared_ptr<engine::AssetLoadRequest> m_PreloadRequest;
    engine::ProvideHandle m_ProvideHandle;
    std::shared_ptr<const engine::AssetBundleRequestOptions> m_Options;
    bool m_Completed = false;
    bool m_PreloadCompleted = false;
    std::string m_TransformedInternalId;
};

class NRAssetBundleProvider : public engine::ResourceProviderBase {
  public:
    static constexpr std::string_view kProviderId = "NRAssetBundleProvider";

    NRAssetBundleProvider() : ResourceProviderBase(std::string(kProviderId)) {}

    void Provide(const engine::ProvideHandle& provideHandle) override;
    const engine::Type* GetDefaultType(const engine::IResourceLocation& location) const override;
    // Throws std::invalid_argument for a null location; a null asset is warned about.
    void Release(const engine::IResourceLocation* location, const engine::OperationResult& asset) override;

    // Sets "BundleMissingKey" to 1 (saved at once) and reports "resource_loss" with {"path": localPath}.
    static void ReportBundleMissing(const std::string& localPath);
    // The local path a bundle's internal id is read from, or "" when it lies outside the read-write and
    // read-only bundle roots once "\", "." and ".." are resolved.
    static std::string LocalBundlePath(const std::string& internalId);
};

}  // namespace QV
