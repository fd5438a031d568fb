/*
 * Loads one asset, or a collection of them, out of a bundle that the dependencies have already
 * provided. Each Provide runs its own InternalOp: Start finds the bundle and waits for its preload
 * if there is one, BeginAssetLoad picks the kind of request from the requested type and the key,
 * ActionComplete filters what was loaded by type and name, and CompleteOperation hands over the
 * result or an error. The op shares ownership of itself with the request callbacks, so it lives
 * through the pending steps.
 */
#include "assets/addressables/NRBundledAssetProvider.h"

#include "assets/addressables/NRAssetBundleProvider.h"
#include "engine/addressables/Addressables.h"
#include "engine/content/BundleRequests.h"
#include "engine/core/Asset.h"
#include "engine/core/TypeRegistry.h"

namespace QV {

void NRBundledAssetProvider::Provide(const engine::ProvideHandle& provideHandle) {
    std::make_shared<InternalOp>()->Start(provideHandle, m_DepsCheckCache);
    // The cache is read only while Start runs; clearing it drops the references to the dependency
    // results and leaves the vector ready for the next call.
    m_DepsCheckCache.clear();
}

std::shared_ptr<AssetBundleResource> NRBundledAssetProvider::InternalOp::LoadBundleFromDependecies(
    const std::vector<engine::OperationResult>& results) {
    std::shared_ptr<AssetBundleResource> first;
    for (const engine::OperationResult& result : results) {
        if (auto resource = result.As<AssetBundleResource>()) {
            // Called for its effect: every bundle among the dependencies is taken, which finishes
            // its open, although only the first is returned. Results of other kinds are skipped.
            resource->GetAssetBundle();
            if (!first) first = std::move(resource);
        }
    }
    return first;
}

std::optional<std::pair<std::string, std::string>> NRBundledAssetProvider::InternalOp::ExtractKeyAndSubKey(
    std::string_view key) {
    // Splits at the first "[" and the last "]". In "atlas.png[icon]" they stand at 9 and 14, which
    // gives "atlas.png" and the 4 characters "icon"; "a[b[c]]" gives "a" and "b[c]". Text after
    // the last "]" is dropped, and a key that begins with "[" is not split.
    const size_t i = key.find('[');
    const size_t j = key.rfind(']');
    if (i == std::string_view::npos || j == std::string_view::npos || i == 0 || i >= j) return std::nullopt;
    return std::make_pair(std::string(key.substr(0, i)), std::string(key.substr(i + 1, j - i - 1)));
}

void NRBundledAssetProvider::InternalOp::Start(const engine::ProvideHandle& provideHandle,
                                               std::vector<engine::OperationResult>& deps) {
    const std::weak_ptr<InternalOp> weak = weak_from_this();
    provideHandle.SetProgressCallback([weak] {
        auto self = weak.lock();
        return self ? self->ProgressCallback() : 0.0f;
    });
    provideHandle.SetWaitForCompletionCallback(
        [self = shared_from_this()] { return self->WaitForCompletionHandler(); });
    subObjectName.reset();
    m_RequestOperation.reset();
    m_ProvideHandle = provideHandle;

    // Fills the provider's shared cache, which is cleared after Start returns, so whatever is
    // needed later is copied into members below.
    provideHandle.GetDependencies(deps);
    const std::shared_ptr<AssetBundleResource> resource = LoadBundleFromDependecies(deps);
    if (resource && resource->GetAssetBundle()) {
        m_AssetBundle = resource->GetAssetBundle();
        m_PreloadRequest = resource->GetAssetPreloadRequest();
        // Null means that no preload is wanted or that it has finished. While one is running, the
        // asset request is put off until it completes.
        if (!m_PreloadRequest || m_PreloadRequest->IsDone()) {
            BeginAssetLoad();
        } else {
            m_PreloadRequest->OnCompleted(
                [self = shared_from_this()](engine::AsyncRequest&) { self->BeginAssetLoad(); });
        }
        return;
    }
    FailDependentBundle();
}

// Shared by Start and BeginAssetLoad; the handle completes with a null result and an error that
// names the location.
void NRBundledAssetProvider::InternalOp::FailDependentBundle() {
    const engine::LocationPtr location = m_ProvideHandle.Location();
    m_ProvideHandle.Complete(
        nullptr, false,
        {"Unable to load dependent bundle from location " + (location ? location->ToString() : ""),
         location});
}

void NRBundledAssetProvider::InternalOp::BeginAssetLoad() {
    const engine::LocationPtr location = m_ProvideHandle.Location();
    if (!m_AssetBundle || !location) {
        FailDependentBundle();
        return;
    }
    const std::string key = engine::Addressables::TransformInternalId(*location);
    const engine::Type* type = m_ProvideHandle.RequestedType();
    // A collection type is tested before the key is split, so its key is used whole, brackets
    // included, and the element type is what the request asks for.
    if (type != nullptr && (type->IsArray() || type->IsList())) {
        m_RequestOperation =
            engine::AssetLoadRequest::LoadWithSubAssets(m_AssetBundle, key, type->ElementType());
    } else if (auto split = ExtractKeyAndSubKey(key)) {
        // Kept for ActionComplete, which picks the sub-asset by this name; while it is unset, the
        // main asset is taken.
        subObjectName = split->second;
        m_RequestOperation = engine::AssetLoadRequest::LoadWithSubAssets(m_AssetBundle, split->first, type);
    } else {
        m_RequestOperation = engine::AssetLoadRequest::Load(m_AssetBundle, key, type);
    }
    // As with the preload, a finished request goes on directly and a pending one through a
    // callback that holds the op.
    if (m_RequestOperation->IsDone()) {
        ActionComplete();
    } else {
        m_RequestOperation->OnCompleted(
            [self = shared_from_this()](engine::AsyncRequest&) { self->ActionComplete(); });
    }
}

void NRBundledAssetProvider::InternalOp::ActionComplete() {
    const engine::Type* type = m_ProvideHandle.RequestedType();
    // A request without a type accepts any engine object.
    const engine::Type* wanted = type != nullptr ? type : engine::EngineTypes::Object();
    if (m_RequestOperation) {
        if (wanted->IsArray() || wanted->IsList()) {
            std::vector<engine::Ref<engine::Object>> items;
            // Null entries and assets of other types are left out, so the collection may hold
            // fewer items than the bundle returned.
            for (const engine::Ref<engine::Asset>& asset : m_RequestOperation->AllAssets())
                if (asset &&
                    wanted->ElementType()->IsAssignableFrom(engine::TypeRegistry::TypeOf(asset.Get())))
                    items.emplace_back(asset.Get());
            m_Result = engine::OperationResult::Collection(wanted, std::move(items));
        } else if (!subObjectName) {
            const engine::Ref<engine::Asset> asset = m_RequestOperation->GetAsset();
            // An asset of the wrong type leaves m_Result null, which CompleteOperation turns into
            // a failure.
            if (asset && wanted->IsAssignableFrom(engine::TypeRegistry::TypeOf(asset.Get())))
                m_Result = engine::OperationResult(asset);
        } else {
            // Name and type must both match, since sub-assets of different types can share a name;
            // the first match wins.
            for (const engine::Ref<engine::Asset>& asset : m_RequestOperation->AllAssets()) {
                if (asset && asset->Name() == *subObjectName &&
                    wanted->IsAssignableFrom(engine::TypeRegistry::TypeOf(asset.Get()))) {
                    m_Result = engine::OperationResult(asset);
                    break;
                }
            }
        }
    }
    CompleteOperation();
}

void NRBundledAssetProvider::InternalOp::CompleteOperation() {
    // A null result is the only sign of failure here, whether nothing was found or the type did
    // not fit.
    const bool success = !m_Result.IsNull();
    engine::OperationError error;
    if (!success) {
        const engine::Type* type = m_ProvideHandle.RequestedType();
        const engine::LocationPtr location = m_ProvideHandle.Location();
        error = {"Unable to load asset of type " +
                     (type != nullptr ? type->FullName() : std::string("engine.Object")) + " from location " +
                     (location ? location->ToString() : "") + ".",
                 location};
    }
    m_ProvideHandle.Complete(m_Result, success, std::move(error));
}

// Stays at 0 while a preload runs, because the asset request is only created afterwards.
float NRBundledAssetProvider::InternalOp::ProgressCallback() const {
    return m_RequestOperation ? m_RequestOperation->Progress() : 0.0f;
}

bool NRBundledAssetProvider::InternalOp::WaitForCompletionHandler() {
    if (m_PreloadRequest && !m_PreloadRequest->IsDone()) return m_PreloadRequest->GetAsset().Get() == nullptr;
    // From here on the preload is over or there was none. A stored result or a finished request
    // counts as done; with no request, as after a failed dependency, the answer is false.
    if (!m_Result.IsNull()) return true;
    if (!m_RequestOperation) return false;
    if (m_RequestOperation->IsDone()) return true;
    return m_RequestOperation->GetAsset().Get() != nullptr;
}

}  // namespace QV
