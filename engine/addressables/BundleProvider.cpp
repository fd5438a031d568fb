/*
 * Opens a bundle file in the background and completes the load with a resource that fetches the
 * bundle from its open request. Provide checks the path, starts the request and ties progress,
 * blocking waits and completion to it; Release unloads what Provide yielded.
 */
#include "engine/addressables/BundleProvider.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/addressables/Addressables.h"
#include "engine/content/BundleRequests.h"

namespace engine {

namespace {

class BundleResource : public IAssetBundleResource {
  public:
    explicit BundleResource(std::shared_ptr<BundleOpenRequest> request) : request_(std::move(request)) {}

    Ref<Bundle> GetAssetBundle() override {
        if (!bundle_ && request_) bundle_ = request_->GetBundle();
        return bundle_;
    }
    void Unload() {
        // Only a bundle already fetched is unloaded. With the request dropped as well,
        // GetAssetBundle answers null from here on.
        if (Bundle* bundle = bundle_.Get()) bundle->Unload(true);
        bundle_.Reset();
        request_.reset();
    }

  private:
    std::shared_ptr<BundleOpenRequest> request_;
    Ref<Bundle> bundle_;
};

}  // namespace

const Type* BundleProvider::GetDefaultType(const IResourceLocation& /*location*/) const {
    return EngineTypes::AssetBundleResource();
}

void BundleProvider::Provide(const ProvideHandle& handle) {
    const LocationPtr location = handle.Location();
    if (!location) return;
    const std::string path = Addressables::TransformInternalId(*location);
    std::error_code ec;
    // The error_code overload answers false instead of throwing, so a missing file and a directory
    // both take the failure path.
    if (!std::filesystem::is_regular_file(path, ec)) {
        handle.Complete(nullptr, false,
                        {"engine.BundleProvider: no bundle file at '" + path + "'", location});
        return;
    }
    auto request = BundleOpenRequest::Start(path);
    auto resource = std::make_shared<BundleResource>(request);
    handle.SetProgressCallback([request] { return request->Progress(); });
    handle.SetWaitForCompletionCallback([resource] {
        resource->GetAssetBundle();  // finishes the open, which completes the handle
        return true;
    });
    // The resource owns the request, so the callback holds it weakly; a strong capture could form
    // a cycle. If the resource is gone by then, the handle completes as failed.
    request->OnCompleted(
        [handle, weak = std::weak_ptr<BundleResource>(resource), location, path](AsyncRequest&) {
            auto resource = weak.lock();
            if (resource && resource->GetAssetBundle())
                handle.Complete(resource, true);
            else
                handle.Complete(nullptr, false,
                                {"engine.BundleProvider: cannot open bundle '" + path + "'", location});
        });
}

void BundleProvider::Release(const IResourceLocation* /*location*/, const OperationResult& asset) {
    // A failed load was completed with null and has no bundle to unload.
    if (auto resource = asset.As<BundleResource>()) resource->Unload();
}

}  // namespace engine
