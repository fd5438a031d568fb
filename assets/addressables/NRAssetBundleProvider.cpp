/*
 * Turns a bundle location into an open bundle, using local files alone. Provide creates one
 * AssetBundleResource per load; it transforms the location's id, has LocalBundlePath map and check
 * the path, and starts the open request. The open ends in LocalRequestOperationCompleted or, when
 * somebody waits for it, possibly in WaitForCompletionHandler; m_Completed keeps the two from both
 * completing the handle. A refused path, an absent file and a failed open are reported through
 * ReportBundleMissing. Release unloads the bundle again.
 */
#include "assets/addressables/NRAssetBundleProvider.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "assets/addressables/AssetReportSink.h"
#include "engine/addressables/Addressables.h"
#include "engine/content/Application.h"
#include "engine/content/BundleRequests.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "frame/base/FrameHooks.h"

namespace QV {

namespace {

constexpr int kAndroidPlatform = 11;
constexpr const char* kBundleMissingKey = "BundleMissingKey";

std::string InvalidPathMessage(const std::string& path) {
    return "Invalid path in NRAssetBundleProvider: '" + path + "'.";
}

// Resolves "." and ".." lexically; the bundle roots are where bundles may come from.
bool UnderRoot(const std::filesystem::path& normal, const std::string& root) {
    // Paths are compared element by element, not as text: with the root "/d/assetbundles",
    // "/d/assetbundles/a.bundle" is inside, but "/d/assetbundles2/a.bundle" differs at the second
    // name and is outside.
    const std::filesystem::path rootPath = std::filesystem::path(root).lexically_normal();
    auto [rootEnd, at] = std::mismatch(rootPath.begin(), rootPath.end(), normal.begin(), normal.end());
    if (rootEnd != rootPath.end()) {
        // A trailing "" element of the root (a root ending in "/") still counts as inside.
        if (!(std::next(rootEnd) == rootPath.end() && rootEnd->empty())) return false;
    }
    // Something must follow the root, so the root directory by itself is not accepted.
    return at != normal.end();
}

}  // namespace

std::string NRAssetBundleProvider::LocalBundlePath(const std::string& internalId) {
    uint64_t offset = 0;  // bundles are whole files here
    std::string path;
    // An installed hook does the whole mapping from id to path; without one the id is taken as a
    // path, and only then are backslashes turned into slashes.
    if (const auto& hook = FrameHooks::Current().downloadAssetPath) {
        path = hook(internalId, offset);
    } else {
        path = internalId;
        std::replace(path.begin(), path.end(), '\\', '/');
    }
    // A "jar:" URL is no filesystem path: normalising would fold its repeated slashes and the
    // absolute test would refuse it, so it is returned as it stands.
    if (engine::Application::Platform() == kAndroidPlatform && path.starts_with("jar:")) return path;
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    // A relative path, the empty one included, cannot be compared with the roots and is refused.
    if (!normal.is_absolute()) return {};
    if (UnderRoot(normal, engine::Application::PersistentDataPath() + "/assetbundles") ||
        UnderRoot(normal, engine::Application::StreamingAssetsPath() + "/assetbundles"))
        return normal.string();
    return {};
}

void NRAssetBundleProvider::ReportBundleMissing(const std::string& localPath) {
    engine::Prefs::SetInt(kBundleMissingKey, 1);
    engine::Prefs::Save();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("path");
    // The writer escapes quotes and backslashes in the path, so the report stays valid JSON.
    writer.String(localPath.data(), static_cast<rapidjson::SizeType>(localPath.size()));
    writer.EndObject();
    // The view points into the local buffer, so a sink that keeps the text must copy it.
    AssetReportSink::ReportError("resource_loss", "", std::string_view(buffer.GetString(), buffer.GetSize()));
}

void NRAssetBundleProvider::Provide(const engine::ProvideHandle& provideHandle) {
    // No member holds the new resource. A pending open keeps it alive through the request's
    // callback, and a finished one through the result given to the handle.
    std::make_shared<AssetBundleResource>()->Start(provideHandle);
}

const engine::Type* NRAssetBundleProvider::GetDefaultType(
    const engine::IResourceLocation& /*location*/) const {
    return engine::EngineTypes::AssetBundleResource();
}

void NRAssetBundleProvider::Release(const engine::IResourceLocation* location,
                                    const engine::OperationResult& asset) {
    // Checked first because the warning below dereferences the location.
    if (location == nullptr) throw std::invalid_argument("Value cannot be null. (Parameter 'location')");
    if (asset.IsNull()) {
        engine::Log::Warning("Releasing null asset bundle from location " + location->ToString() +
                             ".  This is an indication that the bundle failed to load.");
        return;
    }
    if (auto resource = asset.As<AssetBundleResource>()) resource->Unload();
}

void AssetBundleResource::Start(const engine::ProvideHandle& provideHandle) {
    m_AssetBundle.Reset();
    m_RequestOperation.reset();
    m_ProvideHandle = provideHandle;
    const engine::LocationPtr location = provideHandle.Location();
    // Options of another kind give null here, and GetAssetPreloadRequest then never starts a
    // preload.
    m_Options = location
                    ? std::dynamic_pointer_cast<const engine::AssetBundleRequestOptions>(location->Data())
                    : nullptr;
    // The hooks live in the operation, which the resource does not own: no cycle.
    const std::weak_ptr<AssetBundleResource> weak = weak_from_this();
    // Once the resource is gone, progress reads 0 and waiting reports false.
    provideHandle.SetProgressCallback([weak] {
        auto self = weak.lock();
        return self ? self->PercentComplete() : 0.0f;
    });
    provideHandle.SetWaitForCompletionCallback([weak] {
        auto self = weak.lock();
        return self && self->WaitForCompletionHandler();
    });
    // Comes last because an absent file, or an open that is done at once, completes the handle
    // inside this call; the handle, options and hooks must be set by then.
    BeginOperation();
}

void AssetBundleResource::BeginOperation() {
    const engine::LocationPtr location = m_ProvideHandle.Location();
    if (!location) return;
    const std::string id = engine::Addressables::TransformInternalId(*location);
    const std::string local = NRAssetBundleProvider::LocalBundlePath(id);
    const bool allowed = !local.empty();  // a refused path is reported as a missing bundle below
    // A refused path leaves the transformed id here, so that the report and the error message
    // still name the bundle.
    m_TransformedInternalId = allowed ? local : id;
    std::error_code ec;
    const bool onAndroidPackage =
        engine::Application::Platform() == kAndroidPlatform && m_TransformedInternalId.starts_with("jar:");
    // The error_code overload returns false instead of throwing when the file cannot be examined.
    // An entry inside the Android package is not visible to the filesystem, so it is opened
    // unchecked, and a missing one shows up later as an empty bundle.
    if (allowed && (std::filesystem::is_regular_file(m_TransformedInternalId, ec) || onAndroidPackage)) {
        m_RequestOperation = engine::BundleOpenRequest::Start(m_TransformedInternalId);
        // A request that is already done is handled directly rather than through a callback.
        if (m_RequestOperation->IsDone()) {
            LocalRequestOperationCompleted();
        } else {
            // The request keeps its callbacks until it completes; the resource must live that long.
            m_RequestOperation->OnCompleted([self = shared_from_this()](engine::AsyncRequest&) {
                self->LocalRequestOperationCompleted();
            });
        }
        return;
    }
    NRAssetBundleProvider::ReportBundleMissing(m_TransformedInternalId);
    m_RequestOperation.reset();
    CompleteMissing();
}

void AssetBundleResource::CompleteMissing() {
    m_ProvideHandle.Complete(nullptr, false,
                             {InvalidPathMessage(m_TransformedInternalId), m_ProvideHandle.Location()});
    m_Completed = true;
}

void AssetBundleResource::LocalRequestOperationCompleted() {
    // The request's callback can still arrive after WaitForCompletionHandler has completed the
    // handle; it must not complete it a second time.
    if (m_Completed) return;
    m_AssetBundle = m_RequestOperation ? m_RequestOperation->GetBundle() : engine::Ref<engine::Bundle>();
    if (m_AssetBundle) {
        m_Completed = true;
        // Handing over the resource itself makes the operation's result an owner, which Release
        // later gets back to unload.
        m_ProvideHandle.Complete(shared_from_this(), true);
        return;
    }
    NRAssetBundleProvider::ReportBundleMissing(m_TransformedInternalId);
    CompleteMissing();
}

engine::Ref<engine::Bundle> AssetBundleResource::GetAssetBundle() {
    // The bundle is fetched on first need, so a caller may get it before the completion callback
    // has run.
    if (!m_AssetBundle && m_RequestOperation) m_AssetBundle = m_RequestOperation->GetBundle();
    return m_AssetBundle;
}

std::shared_ptr<engine::AssetLoadRequest> AssetBundleResource::GetAssetPreloadRequest() {
    // GetAssetBundle is more than a test here: it fills m_AssetBundle, which LoadAll uses below.
    if (m_PreloadCompleted || !GetAssetBundle()) return nullptr;
    if (!m_Options || m_Options->assetLoadMode != engine::AssetLoadMode::AllPackedAssetsAndDependencies)
        return nullptr;
    // Created once and kept, so all asset loads that ask while it runs wait for the same request.
    if (!m_PreloadRequest) {
        m_PreloadRequest = engine::AssetLoadRequest::LoadAll(m_AssetBundle, nullptr);
        // The resource owns this request, so a strong capture would make the two keep each other
        // alive.
        m_PreloadRequest->OnCompleted([weak = weak_from_this()](engine::AsyncRequest&) {
            if (auto self = weak.lock()) self->m_PreloadCompleted = true;
        });
    }
    return m_PreloadRequest;
}

float AssetBundleResource::PercentComplete() const {
    return m_RequestOperation ? m_RequestOperation->Progress() : 0.0f;
}

bool AssetBundleResource::WaitForCompletionHandler() {
    // No request exists when the path was refused or the file was absent, so there is nothing to
    // wait for.
    if (!m_RequestOperation) return false;
    GetAssetBundle();
    // Taking the bundle can finish the open and run LocalRequestOperationCompleted, which has then
    // completed the handle already.
    if (m_Completed) return true;
    if (m_RequestOperation->IsDone()) {
        m_Completed = true;
        m_ProvideHandle.Complete(shared_from_this(), static_cast<bool>(m_AssetBundle));
        return true;
    }
    return false;
}

void AssetBundleResource::Unload() {
    // A failed open leaves no bundle, so the pointer is tested first.
    if (engine::Bundle* bundle = m_AssetBundle.Get()) bundle->Unload(true);
    m_AssetBundle.Reset();
    // The request goes as well, or the next GetAssetBundle would fetch the unloaded bundle from it
    // again.
    m_RequestOperation.reset();
}

}  // namespace QV
