/*
 * Runs bundle and asset loads later, from a queue, or at once when a caller asks for the result.
 * Schedule posts Finish; Finish calls the subclass's Execute, marks the request done and then runs
 * the callbacks. The result getters call Finish themselves, so whichever comes first does the work
 * and the later call returns immediately.
 */
#include "engine/content/BundleRequests.h"

#include <exception>

#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

// An empty callback is dropped, since calling it would throw. On a finished request the callback
// runs inside this call, and what it throws reaches the caller.
void AsyncRequest::OnCompleted(std::function<void(AsyncRequest&)> callback) {
    if (!callback) return;
    if (done_) {
        callback(*this);
        return;
    }
    callbacks_.push_back(std::move(callback));
}

// shared_from_this needs an owning shared_ptr, so the factories call this after construction, not
// from a constructor.
void AsyncRequest::Schedule() {
    // The queue keeps the request alive until it has completed.
    AsyncQueue::Post([self = shared_from_this()] { self->Finish(); });
}

void AsyncRequest::Finish() {
    if (done_) return;
    Execute();
    done_ = true;
    std::vector<std::function<void(AsyncRequest&)>> callbacks;
    // done_ is already set, so a callback may use the getters without repeating the work, and one
    // added during the loop runs at once instead of changing the list being walked.
    callbacks.swap(callbacks_);
    for (auto& callback : callbacks) {
        try {
            callback(*this);
        } catch (const std::exception& e) {
            Log::Exception(std::string("AsyncRequest: a completion callback threw: ") + e.what());
        }
    }
}

std::shared_ptr<BundleOpenRequest> BundleOpenRequest::Start(std::filesystem::path path) {
    std::shared_ptr<BundleOpenRequest> request(new BundleOpenRequest(std::move(path)));
    request->Schedule();
    return request;
}

Ref<Bundle> BundleOpenRequest::GetBundle() {
    Finish();
    return bundle_;
}

void BundleOpenRequest::Execute() {
    bundle_ = Bundle::LoadFromFile(path_);
}

std::shared_ptr<AssetLoadRequest> AssetLoadRequest::Make(Ref<Bundle> bundle, std::string name,
                                                         const Type* type, Mode mode) {
    std::shared_ptr<AssetLoadRequest> request(
        new AssetLoadRequest(std::move(bundle), std::move(name), type, mode));
    request->Schedule();
    return request;
}

std::shared_ptr<AssetLoadRequest> AssetLoadRequest::Load(Ref<Bundle> bundle, std::string name,
                                                         const Type* type) {
    return Make(std::move(bundle), std::move(name), type, Mode::One);
}

std::shared_ptr<AssetLoadRequest> AssetLoadRequest::LoadWithSubAssets(Ref<Bundle> bundle, std::string name,
                                                                      const Type* type) {
    return Make(std::move(bundle), std::move(name), type, Mode::WithSubAssets);
}

std::shared_ptr<AssetLoadRequest> AssetLoadRequest::LoadAll(Ref<Bundle> bundle, const Type* type) {
    return Make(std::move(bundle), {}, type, Mode::All);
}

// The first asset that passed the type filter, which may be a sub-asset when the main one did not
// match.
Ref<Asset> AssetLoadRequest::GetAsset() {
    Finish();
    return assets_.empty() ? Ref<Asset>() : assets_.front();
}

const std::vector<Ref<Asset>>& AssetLoadRequest::AllAssets() {
    Finish();
    return assets_;
}

void AssetLoadRequest::Execute() {
    Bundle* bundle = bundle_.Get();
    // The bundle was unloaded before this ran: the request still completes, with no assets.
    if (bundle == nullptr) return;
    std::vector<Ref<Asset>> found;
    switch (mode_) {
        case Mode::One:
            found.push_back(bundle->LoadAsset(name_));
            break;
        case Mode::WithSubAssets:
            found = bundle->LoadAssetWithSubAssets(name_);
            break;
        case Mode::All:
            found = bundle->LoadAllAssets();
            break;
    }
    // Drops the empty Ref an unknown name gives in Mode::One, and assets of other types; a null
    // type_ lets each loaded asset through.
    for (Ref<Asset>& asset : found)
        if (asset && (type_ == nullptr || type_->IsAssignableFrom(TypeRegistry::TypeOf(asset.Get()))))
            assets_.push_back(std::move(asset));
}

}  // namespace engine
