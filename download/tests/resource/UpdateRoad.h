#pragma once
// The controller's road through one content update, played by tests until the controller exists: the
// remote list fetched when the local copy is not current, the check, the update with the background groups
// opened at once, and at the end the module reset, the staging folder promoted and the first-pack version
// saved. Main thread; frames are the caller's. No GoogleTest here: a child program of the kill test uses it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "download/layout/ResourceComponent.h"
#include "download/resource/ResourceManager.h"
#include "download/resource/VersionListProcessor.h"
#include "engine/content/Prefs.h"

namespace QVFramework::Download::test {

// What the version record says of the content server's current list.
struct RemoteContent {
    std::string version;
    std::string listMd5;
    int32_t listLength = 0;
};

class UpdateRoad {
  public:
    enum class Phase { Idle, VersionList, Check, Update, Promote, Done, Failed };

    // The module and the component outlive the road; onPhase sees each phase as it begins.
    UpdateRoad(ResourceManager& module, ResourceComponent& component, RemoteContent content,
               std::function<void(Phase)> onPhase = {})
        : module_(module), component_(component), content_(std::move(content)), onPhase_(std::move(onPhase)) {
        module_.AddResourceUpdateAllComplete(
            [alive = alive_](ResourceManager&, const ResourceUpdateAllCompleteEventArgs& e) {
                if (*alive == nullptr) return;
                if (e.Failure())
                    (*alive)->Fail("the update gave up at group " + std::to_string(e.Group()));
                else
                    (*alive)->Finish();
            });
    }
    ~UpdateRoad() { *alive_ = nullptr; }
    UpdateRoad(const UpdateRoad&) = delete;
    UpdateRoad& operator=(const UpdateRoad&) = delete;

    void Start() {
        module_.SetInternalResourceVersion(content_.version);
        if (module_.CheckVersionList(content_.version, content_.listMd5) == CheckVersionListResult::Updated) {
            Check();
            return;
        }
        Enter(Phase::VersionList);
        module_.UpdateVersionList(
            content_.version, content_.listLength, content_.listMd5, content_.listLength, content_.listMd5,
            std::make_shared<UpdateVersionListCallbacks>(
                [alive = alive_](const std::string&, const std::string&) {
                    if (*alive != nullptr) (*alive)->Check();
                },
                [alive = alive_](const std::string& uri, const std::string& message, int code) {
                    if (*alive != nullptr)
                        (*alive)->Fail("the list " + uri + " failed " + std::to_string(code) + ": " +
                                       message);
                }));
    }

    Phase Current() const { return phase_; }
    bool Over() const { return phase_ == Phase::Done || phase_ == Phase::Failed; }
    const std::string& FailureText() const { return failure_; }
    // The check's count of files to fetch; -1 before it reported.
    int32_t Updates() const { return updates_; }

  private:
    void Enter(Phase phase) {
        phase_ = phase;
        if (onPhase_) onPhase_(phase);
    }
    void Fail(std::string text) {
        failure_ = std::move(text);
        Enter(Phase::Failed);
    }
    void Check() {
        Enter(Phase::Check);
        module_.CheckResources(
            content_.listMd5, [alive = alive_](bool success, int32_t, int32_t, int32_t updates, int64_t,
                                               int64_t, int32_t downloadedCount, int64_t downloadedSize,
                                               const ResourceManager::GroupRecords* records) {
                if (*alive == nullptr) return;
                UpdateRoad& road = **alive;
                road.updates_ = updates;
                if (!success) {
                    road.Fail("the check failed");
                } else if (updates == 0) {
                    road.Finish();
                } else {
                    road.Enter(Phase::Update);
                    road.module_.UpdateResources(road.content_.version, road.content_.listMd5,
                                                 downloadedCount, downloadedSize, records);
                    road.module_.StartSilenceUpdate();
                }
            });
    }
    void Finish() {
        Enter(Phase::Promote);
        module_.Reset();
        component_.CopyTempDownloadFiles(false, [alive = alive_](bool promoted) {
            if (*alive == nullptr) return;
            UpdateRoad& road = **alive;
            if (!promoted) {
                road.Fail("the promotion failed");
                return;
            }
            engine::Prefs::SetString(ResourceManager::UpdatingVersionKey, "");
            engine::Prefs::SetString(ResourceManager::HotUpdateVersionKey, road.content_.version);
            engine::Prefs::Save();
            road.component_.OnDownloadStateChanged();
            road.Enter(Phase::Done);
        });
    }

    ResourceManager& module_;
    ResourceComponent& component_;
    RemoteContent content_;
    std::function<void(Phase)> onPhase_;
    // The module's handlers and the callbacks reach the road through it; cleared when the road goes.
    std::shared_ptr<UpdateRoad*> alive_ = std::make_shared<UpdateRoad*>(this);
    Phase phase_ = Phase::Idle;
    std::string failure_;
    int32_t updates_ = -1;
};

}  // namespace QVFramework::Download::test
