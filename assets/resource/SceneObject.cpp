/*
 * Carries one scene path through its load and unload. Set names the path, Track and TrackUnload
 * gather listeners, and MarkAsLoading puts the record into the update list so that Update can pass
 * on progress until LoadComplete or OnDestroy takes it out. LoadComplete and OnUnload move their
 * listener event into a local before calling it, so a listener runs once and may add others for a
 * later round. Both call shared_from_this, so the record must be owned by a shared_ptr.
 */
#include "assets/resource/SceneObject.h"

#include <string_view>
#include <utility>

#include "engine/core/Log.h"
#include "frame/facade/QVFacade.h"
#include "frame/facade/QVUpdate.h"
#include "frame/objects/GameObjectUtil.h"

namespace QV {

namespace {

// The file name without its extension: "assets/scenes/Battle.scene" -> "Battle". A scene file's own suffix
// ".scene.json" goes whole, as the engine names the scene it loads.
std::string FileStem(const std::string& path) {
    // Tested before the last dot is looked for: cutting only there would turn "Battle.scene.json"
    // into "Battle.scene".
    constexpr std::string_view kSceneFileSuffix = ".scene.json";
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.ends_with(kSceneFileSuffix)) return name.substr(0, name.size() - kSceneFileSuffix.size());
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace

SceneObject::~SceneObject() {
    LeaveUpdateList();
}

void SceneObject::Set(std::string path) {
    assetPath_ = std::move(path);
    loadStatus_ = EAssetLoadStatus::Wait;
    unloadPending_ = false;
}

void SceneObject::Track(Completion completion, Progress progress) {
    if (completion) {
        if (!m_Completes) m_Completes = std::make_unique<QVEvent<SceneProxy*, engine::OperationStatus>>(4);
        m_Completes->AddListener(
            [completion = std::move(completion)](SceneProxy* proxy, engine::OperationStatus status) {
                completion(proxy, status);
            });
    }
    if (progress) {
        if (!m_Progress) m_Progress = std::make_unique<QVEvent<float>>(4);
        m_Progress->AddListener([progress = std::move(progress)](float p) { progress(p); });
    }
}

void SceneObject::TrackUnload(UnloadCompletion completion) {
    if (!completion) return;
    if (!m_UnloadCompletes) m_UnloadCompletes = std::make_unique<QVEvent<engine::OperationStatus>>(4);
    m_UnloadCompletes->AddListener(
        [completion = std::move(completion)](engine::OperationStatus status) { completion(status); });
}

// A record already listed keeps its one entry and only swaps the handle, so Update reports the
// newer load. Without an update list the flag stays false and LeaveUpdateList has nothing to
// remove.
void SceneObject::MarkAsLoading(engine::OperationHandle handle) {
    loadStatus_ = EAssetLoadStatus::Loading;
    m_Handle = std::move(handle);
    if (inUpdateList_) return;
    if (QVUpdate* updates = QVFacade::Updates()) {
        updates->AddUpdate(this);
        inUpdateList_ = true;
    }
}

void SceneObject::LoadComplete(const engine::SceneInstance& instance, engine::OperationStatus status) {
    const std::shared_ptr<SceneObject> keep = shared_from_this();  // a listener may recycle this record
    if (status == engine::OperationStatus::Succeeded) {
        loadStatus_ = EAssetLoadStatus::Complete;
        sceneInstance_ = instance;
        // Stays null if no proxy bears the scene's name; listeners then get a null proxy together
        // with Succeeded.
        m_Proxy = nullptr;
        const std::string sceneName = FileStem(assetPath_);
        for (SceneProxy* proxy : GameObjectUtil::FindAllSceneProxy()) {
            if (proxy != nullptr && proxy->sceneName == sceneName) {
                m_Proxy = proxy;
                break;
            }
        }
    } else {
        loadStatus_ = EAssetLoadStatus::Error;
        engine::Log::Error("[SceneObject:LoadComplete] load failed, sceneAsset: " + assetPath_);
    }
    LeaveUpdateList();
    // Cleared before the completion listeners run, so progress listeners they add through Track
    // are kept.
    m_Progress.reset();
    if (const auto calling = std::move(m_Completes)) calling->Invoke(m_Proxy.Get(), status);
}

bool SceneObject::Unloadable() {
    if (loadStatus_ == EAssetLoadStatus::Unloading) return false;
    loadStatus_ = EAssetLoadStatus::Unloading;
    return true;
}

void SceneObject::OnUnload(engine::OperationStatus status) {
    const std::shared_ptr<SceneObject> keep = shared_from_this();
    m_Proxy = nullptr;
    if (const auto calling = std::move(m_UnloadCompletes)) calling->Invoke(status);
}

// The unload listeners stay, so an OnUnload that follows can still call them.
void SceneObject::OnDestroy() {
    loadStatus_ = EAssetLoadStatus::Wait;
    m_Completes.reset();
    m_Progress.reset();
    LeaveUpdateList();
    m_Handle = engine::OperationHandle();
    sceneInstance_ = engine::SceneInstance();
    unloadPending_ = false;
}

void SceneObject::Update() {
    if (m_Progress && m_Handle.IsValid()) m_Progress->Invoke(m_Handle.PercentComplete());
}

void SceneObject::LeaveUpdateList() {
    if (!inUpdateList_) return;
    // Cleared even when the update list is already gone, so a second call, such as the
    // destructor's, does nothing.
    inUpdateList_ = false;
    if (QVUpdate* updates = QVFacade::Updates()) updates->Remove(this);
}

}  // namespace QV
