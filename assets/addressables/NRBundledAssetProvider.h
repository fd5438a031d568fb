#pragma once
// The client's asset provider: loads one asset (or an array, a list, or the sub-asset named in "main[sub]")
// out of the bundle that a location's dependencies opened through NRAssetBundleProvider.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/addressables/OperationResult.h"
#include "engine/addressables/ResourceProvider.h"
#include "engine/content/Bundle.h"

namespace engine {
class AssetLoadRequest;
}

namespace QV {

class AssetBundleResource;

class NRBundledAssetProvider : public engine::ResourceProviderBase {
  public:
    static constexpr std::string_view kProviderId = "NRBundledAssetProvider";

    // One asset load; kept alive by its requests' callbacks until it completes.
    class InternalOp : public std::enable_shared_from_this<InternalOp> {
      public:
        void Start(const engine::ProvideHandle& provideHandle, std::vector<engine::OperationResult>& deps);

        // The first AssetBundleResource of the list (its bundle asked for, even when empty); null for a
        // list without one.
        static std::shared_ptr<AssetBundleResource> LoadBundleFromDependecies(
            const std::vector<engine::OperationResult>& results);
        // "main[sub]": the first "[" at 1 or later and before the last "]".
        static std::optional<std::pair<std::string, std::string>> ExtractKeyAndSubKey(std::string_view key);

        float ProgressCallback() const;
        bool WaitForCompletionHandler();

      private:
        void BeginAssetLoad();
        void ActionComplete();
        void CompleteOperation();
        void FailDependentBundle();

        engine::Ref<engine::Bundle> m_AssetBundle;
        std::shared_ptr<engine::AssetLoadRequest> m_PreloadRequest;
        std::shared_ptr<engine::AssetLoadRequest> m_RequestOperation;
        engine::OperationResult m_Result;
        engine::ProvideHandle m_ProvideHandle;
        std::optional<std::string> subObjectName;
    };

    NRBundledAssetProvider() : ResourceProviderBase(std::string(kProviderId)) {
        m_DepsCheckCache.reserve(40);
    }

    void Provide(const engine::ProvideHandle& provideHandle) override;
    // A failed bundle reaches Provide as a null dependency, so the asset fails with this provider's message.
    engine::ProviderBehaviourFlags BehaviourFlags() const override {
        return engine::ProviderBehaviourFlags::CanProvideWithFailedDependencies;
    }

  private:
    // Reused by every call and emptied after it: calls never overlap (main thread).
    std::vector<engine::OperationResult> m_DepsCheckCache;
};

}  // namespace QV
