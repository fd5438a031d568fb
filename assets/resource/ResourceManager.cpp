/*
 * Keeps one record per normalised path for assets and scenes, and hands the loading itself to a
 * loader that exists from Init to Destroy. A request normalises its path, finds or makes the
 * record and passes it to the loader; display ids are first turned into paths through the config
 * table. Records leave the maps through RemoveAsset and RemoveScene, which give them back to the
 * shared allocator, or together in Destroy. Load-and-instantiate requests wait in luaCallCache
 * until completeCall brings the loaded asset back to them.
 */
#include "assets/resource/ResourceManager.h"

#include <filesystem>
#include <utility>

#include "assets/detail/AssetPath.h"
#include "assets/resource/AddressableLoader.h"
#include "engine/addressables/Addressables.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Routine.h"
#include "engine/core/TypeRegistry.h"
#include "engine/web/WebRequest.h"
#include "frame/app/AppMain.h"
#include "frame/facade/ManagerCallCapture.h"
#include "frame/log/QVLog.h"
#include "frame/pool/ConfigAssetManager.h"

namespace QV {

namespace {

// Computed once, on the first call. NewRecord and ReleaseRecord are both given this key, so an
// asset record is taken and returned under the same one.
int AssetRecordKey() {
    static const int key = RecordType::Of<AssetObject>().HashCode();
    return key;
}
int SceneRecordKey() {
    static const int key = RecordType::Of<SceneObject>().HashCode();
    return key;
}

// Both parameters are taken by value so that they live in the coroutine's own frame across the
// co_await; references could dangle once LoadText has returned.
engine::Routine LoadTextRoutine(std::string uri, ResourceManager::TextCallback callback) {
    engine::WebRequest request = engine::WebRequest::Get(std::move(uri));
    request.Send();
    co_await request;
    if (request.Result() != engine::WebResult::Success) {
        engine::Log::Error(request.Error());
        co_return;
    }
    if (callback) callback(request.Body());
}

// Percent-escapes what a file URI cannot hold as it is.
std::string EscapeUriPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and c >>
    // 4 would index outside kHex.
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High half first, then the low one: a space, 0x20, becomes %20. Escaping goes byte by
            // byte, so a character of three UTF-8 bytes becomes three escapes.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

}  // namespace

// completeCall captures a bare this, so it is valid only while the manager lives. It is built once
// and copied into each load that LoadAsyncAndInstaniate starts.
ResourceManager::ResourceManager()
    : completeCall(
          [this](const std::string& path, engine::Object* asset) { LoadAsyncComplete(path, asset); }),
      serial_(ManagerCallCapture::NextInstanceSerial()) {}

ResourceManager::~ResourceManager() = default;

const engine::Type* ResourceManager::GameObjectType() {
    return engine::EngineTypes::Template();
}

void ResourceManager::Init() {
    ManagerCallCapture::Record(kName, "Init", serial_);
    // Until this runs loader is null, and the methods that use it test for that and return early;
    // the same holds again after Destroy.
    loader = std::make_unique<AddressableLoader>(this);
}

void ResourceManager::Update() {
    ManagerCallCapture::Record(kName, "Update", serial_);
}

void ResourceManager::Destroy() {
    ManagerCallCapture::Record(kName, "Destroy", serial_);
    // Logged first: what is still referenced is what the callers forgot to unload.
    engine::Addressables::LogTrackedOperations();
    engine::Addressables::ReleaseAllOperations();  // the destruction notices remove their records
    // Records that the release above left in the map are emptied here and dropped with it, without
    // passing through ReleaseRecord.
    for (auto& [path, record] : assets) record->OnDestroy();
    assets.clear();
    for (auto& [path, record] : scenes) record->OnDestroy();
    scenes.clear();
    loader.reset();
    ClearInstance();  // last: it may free this
}

std::string ResourceManager::GetAssetPath(std::string_view path) {
    detail::AssetPathBuffer buffer;
    return std::string(buffer.Normalise(path));
}

// Without a config table the path is empty. LoadAsync, LoadSync and Unload ignore an empty path,
// so an id then has no effect there.
std::string ResourceManager::PathOf(int assetId) const {
    const ConfigAssetManager* table = ConfigAssetManager::Instance();
    return table != nullptr ? table->GetAssetPath(assetId) : std::string();
}

std::shared_ptr<AssetObject> ResourceManager::FindAsset(const std::string& path) const {
    const auto it = assets.find(path);
    return it == assets.end() ? nullptr : it->second;
}

std::shared_ptr<SceneObject> ResourceManager::FindScene(const std::string& path) const {
    const auto it = scenes.find(path);
    return it == scenes.end() ? nullptr : it->second;
}

// The type counts only when the record is made: a later request for the path with another type
// gets the existing record and its first type. A record in Error is logged and returned again, not
// replaced.
std::shared_ptr<AssetObject> ResourceManager::FindOrMakeAsset(const std::string& path,
                                                              const engine::Type* type) {
    auto it = assets.find(path);
    if (it != assets.end()) {
        if (it->second->LoadStatus() == EAssetLoadStatus::Error)
            QVLog::Error("[ResMgr:LoadAsync] assetPath: " + path + " 上次加载出错了，重新加载");
        return it->second;
    }
    std::shared_ptr<AssetObject> record = NewRecord<AssetObject>(allocator, AssetRecordKey());
    // Must come before the record is handed out, since a recycled one may still carry the path and
    // type of its earlier life.
    record->Set(path, type);
    assets.emplace(path, record);
    return record;
}

void ResourceManager::LoadAsync(std::string_view path, const engine::Type* type, AssetCallback callback) {
    if (path.empty() || type == nullptr || !callback) return;
    LoadAsyncInternal(GetAssetPath(path), type, std::move(callback));
}

void ResourceManager::LoadAsync(int assetId, const engine::Type* type, AssetCallback callback) {
    LoadAsync(PathOf(assetId), type, std::move(callback));
}

// Expects a normalised path, because it becomes the map key as it stands; LoadAsync and
// LoadAsyncAndInstaniate both normalise before calling.
void ResourceManager::LoadAsyncInternal(const std::string& path, const engine::Type* type,
                                        AssetCallback callback) {
    if (!loader) return;  // destroyed
    // A loaded asset calls back inside this call, and that callback may unload the path. The local
    // shared pointer keeps the record alive until the loader returns.
    const std::shared_ptr<AssetObject> record = FindOrMakeAsset(path, type);
    loader->LoadAssetAsync(record, std::move(callback));
}

engine::Object* ResourceManager::LoadSync(std::string_view path, const engine::Type* type) {
    if (path.empty() || type == nullptr || !loader) return nullptr;
    const std::shared_ptr<AssetObject> record = FindOrMakeAsset(GetAssetPath(path), type);
    return loader->LoadAssetSync(record);
}

engine::Object* ResourceManager::LoadSync(int assetId, const engine::Type* type) {
    return LoadSync(PathOf(assetId), type);
}

void ResourceManager::Unload(std::string_view path) {
    if (path.empty() || !loader) return;
    const auto it = assets.find(GetAssetPath(path));
    if (it == assets.end()) return;
    const std::shared_ptr<AssetObject> record = it->second;  // the release may remove it
    loader->UnloadAsset(record);
}

void ResourceManager::Unload(int assetId) {
    Unload(PathOf(assetId));
}

void ResourceManager::RemoveAsset(const std::string& path) {
    const auto it = assets.find(path);
    if (it == assets.end()) return;
    // Moved out before the erase, which destroys the map's entry. By the time the record is
    // released, a lookup no longer finds the path and the map holds no pointer to it.
    std::shared_ptr<AssetObject> record = std::move(it->second);
    assets.erase(it);
    ReleaseRecord(allocator, std::move(record), AssetRecordKey());
}

void ResourceManager::RemoveScene(const std::string& path) {
    const auto it = scenes.find(path);
    if (it == scenes.end()) return;
    std::shared_ptr<SceneObject> record = std::move(it->second);
    scenes.erase(it);
    // Asset and scene records share one allocator, so the key passed here has to be the scene one
    // that LoadSceneByPath uses.
    ReleaseRecord(allocator, std::move(record), SceneRecordKey());
}

void ResourceManager::LoadAsyncAndInstaniate(std::string_view path, AssetCallback callback) {
    const std::string normalised = GetAssetPath(path);
    // A request for this path is already pending, so the listener joins it and no second load
    // starts: three requests before completion make one call to the loader and one copy.
    if (const auto it = luaCallCache.find(normalised); it != luaCallCache.end()) {
        if (callback) it->second->complete.AddListener(std::move(callback));
        return;
    }
    LuaCallCached::Listener first;
    if (callback) first = LuaCallCached::Listener(std::move(callback));
    // The entry has to be stored before the load starts. An asset that is already loaded calls
    // back inside LoadAsyncInternal, and LoadAsyncComplete would otherwise find no entry to
    // answer.
    luaCallCache.emplace(normalised, std::make_unique<LuaCallCached>(normalised, std::move(first)));
    LoadAsyncInternal(normalised, GameObjectType(), completeCall);
}

void ResourceManager::LoadAsyncAndInstaniate(int assetId, AssetCallback callback) {
    LoadAsyncAndInstaniate(PathOf(assetId), std::move(callback));
}

void ResourceManager::LoadAsyncComplete(const std::string& path, engine::Object* asset) {
    // The record reports the path it was Set with, which is the same normalised string used as the
    // key here.
    const auto it = luaCallCache.find(path);
    if (it == luaCallCache.end()) return;
    // Out of the map first: a listener asking again starts a new load and gets its own copy.
    const std::unique_ptr<LuaCallCached> entry = std::move(it->second);
    luaCallCache.erase(it);
    engine::Node* copy = nullptr;
    if (asset != nullptr)
        copy = engine::TemplateAssets::Instantiate(asset);
    else
        engine::Log::Error("[ResMgr:LoadAsyncComplete] obj is null: " + path);
    // Runs after a failed load too, with a null copy, so those waiting still get an answer. The
    // local entry keeps the listener list alive during the calls.
    entry->complete.Invoke(path, copy);
}

// Looks only in the cache and starts no load, so the path must have been loaded before. The
// messages show the path as the caller wrote it, not its normalised form.
engine::Node* ResourceManager::GetInstanceObj(std::string_view path) {
    const std::string normalised = GetAssetPath(path);
    const std::shared_ptr<AssetObject> record = FindAsset(normalised);
    if (!record) {
        QVLog::Error("[ResMgr:GetInstanceObj] No Asset loaded path : " + std::string(path));
        return nullptr;
    }
    // The engine cannot copy nothing: a record still loading, or failed, answers null.
    if (record->Asset() == nullptr) {
        QVLog::Error("[ResMgr:GetInstanceObj] Asset is null : " + std::string(path));
        return nullptr;
    }
    return engine::TemplateAssets::Instantiate(record->Asset());
}

engine::Node* ResourceManager::GetInstanceObj(int assetId) {
    return GetInstanceObj(PathOf(assetId));
}

engine::Node* ResourceManager::GetInstanceObj(std::string_view path, engine::Node* parent) {
    const std::shared_ptr<AssetObject> record = FindAsset(GetAssetPath(path));
    if (!record) {
        QVLog::Warning("[ResMgr:GetInstanceObj] No Asset loaded path : " + std::string(path));
        return nullptr;
    }
    if (record->Asset() == nullptr) {
        QVLog::Warning("[ResMgr:GetInstanceObj] Asset is null : " + std::string(path));
        return nullptr;
    }
    return engine::TemplateAssets::Instantiate(record->Asset(), parent);
}

engine::Object* ResourceManager::GetObject(std::string_view path) {
    const std::shared_ptr<AssetObject> record = FindAsset(GetAssetPath(path));
    if (!record) {
        QVLog::Error("[ResMgr:GetInstanceObj] No Asset loaded path : " + std::string(path));
        return nullptr;
    }
    return record->Asset();
}

void ResourceManager::LoadSceneByPath(std::string_view path, SceneObject::Completion completion,
                                      SceneObject::Progress progress, engine::LoadMode mode) {
    if (!loader) return;
    const std::string normalised = GetAssetPath(path);
    std::shared_ptr<SceneObject> record = FindScene(normalised);
    if (!record) {
        record = NewRecord<SceneObject>(allocator, SceneRecordKey());
        record->Set(normalised);
        // Stored before the loader sees it, so that another load or an unload of the same scene,
        // asked for while this one runs, finds this record.
        scenes.emplace(normalised, record);
    }
    loader->LoadSceneAsync(record, std::move(completion), std::move(progress), mode);
}

void ResourceManager::LoadSceneByAssetID(int assetId, SceneObject::Completion completion,
                                         SceneObject::Progress progress, engine::LoadMode mode) {
    LoadSceneByPath(PathOf(assetId), std::move(completion), std::move(progress), mode);
}

// On either early return completion is dropped without being called.
void ResourceManager::UnloadSceneByAssetPath(std::string_view path,
                                             SceneObject::UnloadCompletion completion) {
    if (!loader) return;
    const std::shared_ptr<SceneObject> record = FindScene(GetAssetPath(path));
    if (!record) return;
    loader->UnloadScene(record, std::move(completion));
}

void ResourceManager::UnloadSceneByAssetID(int assetId, SceneObject::UnloadCompletion completion) {
    UnloadSceneByAssetPath(PathOf(assetId), std::move(completion));
}

// "ui/icons/star.big.png" gives "star.big": the last slash or backslash ends the folder part, then
// the last dot starts the extension. The dot is searched for in the name alone, so "v1.2/readme"
// gives "readme". A path ending in a slash gives an empty string.
std::string ResourceManager::GetAssetName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

std::string ResourceManager::GetAssetName(int assetId) const {
    return GetAssetName(PathOf(assetId));
}

std::string ResourceManager::ToAbsoluteUri(const std::string& urlOrPath) {
    const size_t scheme = urlOrPath.find("://");
    if (scheme != std::string::npos && scheme > 0) return urlOrPath;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(urlOrPath, ec);
    // The error_code overload reports a failure through ec instead of throwing, and the path is
    // then used as given.
    if (ec) absolute = urlOrPath;
    return "file://" + EscapeUriPath(absolute.lexically_normal().generic_string());
}

// The routine runs on AppMain, so without one the request is dropped and the callback not called.
// The URI is built before the routine starts, so a relative path follows the current directory at
// the time of this call.
void ResourceManager::LoadText(const std::string& url, TextCallback callback) {
    AppMain* root = AppMain::Instance();
    if (root == nullptr) return;
    root->StartRoutine(LoadTextRoutine(ToAbsoluteUri(url), std::move(callback)));
}

}  // namespace QV
