#pragma once
// What the resource-manager tests share: a recording updater in the real one's place, a loader that hands
// back scripted bytes, the lists' bytes as the content tools write them, and a fixture that drives the
// module frame by frame over the layout fixture's roots.

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "download/lists/LocalVersionList.h"
#include "download/lists/ReadOnlyVersionListSerializer.h"
#include "download/lists/UpdatableVersionList.h"
#include "download/lists/UpdatableVersionSerializer.h"
#include "download/resource/IResourceHelper.h"
#include "download/resource/IResourceUpdater.h"
#include "download/resource/ResourceManager.h"
#include "download/tests/layout/LayoutFixture.h"

namespace QVFramework::Download::test {

// Records what the module asks of its updater; Update may run on the worker, so the records are locked.
class RecordingUpdater final : public IResourceUpdater {
  public:
    struct Added {
        std::string name;
        int priority;
        std::string path;
    };
    // What outlives the updater, which the module drops when its part of the run ends.
    struct Journal {
        std::vector<Added> added;
        std::optional<bool> checkComplete;
    };
    explicit RecordingUpdater(std::shared_ptr<Journal> journal = std::make_shared<Journal>())
        : journal(std::move(journal)) {}

    int UpdateRetryCount() const override { return retryCount; }
    void SetUpdateRetryCount(int count) override { retryCount = count; }
    bool Paused() const override { return paused.load(); }
    void SetPaused(bool value) override { paused.store(value); }
    int UpdateWaitingWhilePlayingCount() const override { return 0; }
    int UpdateWaitingCount() const override { return 0; }
    int UpdateCandidateCount() const override { return static_cast<int>(journal->added.size()); }
    bool NeedUpdateFirstPackage() const override { return true; }
    const std::map<int32_t, ResourceGroup>& GroupsInfos() const override { return groups; }

    UpdateStartHandler ResourceUpdateStart() const override { return start; }
    void SetResourceUpdateStart(UpdateStartHandler h) override { start = h; }
    UpdateChangedHandler ResourceUpdateChanged() const override { return changed; }
    void SetResourceUpdateChanged(UpdateChangedHandler h) override { changed = h; }
    UpdateSuccessHandler ResourceUpdateSuccess() const override { return success; }
    void SetResourceUpdateSuccess(UpdateSuccessHandler h) override { success = h; }
    UpdateFailureHandler ResourceUpdateFailure() const override { return failure; }
    void SetResourceUpdateFailure(UpdateFailureHandler h) override { failure = h; }
    UpdateAllCompleteHandler ResourceUpdateAllComplete() const override { return allComplete; }
    void SetResourceUpdateAllComplete(UpdateAllCompleteHandler h) override { allComplete = h; }
    GroupUpdatedHandler ResourceGroupUpdated() const override { return groupUpdated; }
    void SetResourceGroupUpdated(GroupUpdatedHandler h) override { groupUpdated = h; }

    void Update(float elapseSeconds, float realElapseSeconds) override {
        (void)realElapseSeconds;
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex);
            ++ticks;
            elapsedSum += elapseSeconds;
            hook = onTick;
        }
        if (hook) hook();
    }
    void SetDownloadManager(IDownloadManager* downloader) override { manager = downloader; }
    void AddResourceUpdate(const ResourceName& resourceName, int32_t, const std::string&, int32_t,
                           const std::string&, const std::string& resourcePath) override {
        journal->added.push_back({resourceName.Name(), resourceName.Priority(), resourcePath});
    }
    void CheckResourceComplete(bool needGenerate) override { journal->checkComplete = needGenerate; }
    void UpdateResources(const std::string&, int32_t, int64_t,
                         const std::map<int32_t, GroupRecordInfo>*) override {}
    void StopUpdateResources() override {}
    void UpdateResource(const ResourceName&) override {}
    void RetryDownload() override { ++retries; }
    void UpdateAgentCount(int count) override { agentCount = count; }
    void Reset() override { ++resets; }
    void Shutdown() override { shutDown = true; }
    const GroupInfo* GetGroupInfo(int) override { return &groupInfo; }
    void StartSilenceDownload() override {}

    int Ticks() {
        std::lock_guard lock(mutex);
        return ticks;
    }
    double ElapsedSum() {
        std::lock_guard lock(mutex);
        return elapsedSum;
    }
    void OnTick(std::function<void()> hook) {
        std::lock_guard lock(mutex);
        onTick = std::move(hook);
    }

    int retryCount = 3;
    int agentCount = 0;  // the last UpdateAgentCount
    std::atomic<bool> paused{false};
    std::map<int32_t, ResourceGroup> groups;
    GroupInfo groupInfo;
    UpdateStartHandler start;
    UpdateChangedHandler changed;
    UpdateSuccessHandler success;
    UpdateFailureHandler failure;
    UpdateAllCompleteHandler allComplete;
    GroupUpdatedHandler groupUpdated;
    IDownloadManager* manager = nullptr;
    std::shared_ptr<Journal> journal;
    int retries = 0;
    int resets = 0;
    bool shutDown = false;

  private:
    std::mutex mutex;
    int ticks = 0;
    double elapsedSum = 0;
    std::function<void()> onTick;
};

// Installs a factory of RecordingUpdaters for its lifetime; `last` is the one the module holds.
class RecordingUpdaterFactory {
  public:
    RecordingUpdaterFactory() {
        ResourceManager::SetUpdaterFactory([this](ResourceManager&) {
            journal = std::make_shared<RecordingUpdater::Journal>();
            auto made = std::make_unique<RecordingUpdater>(journal);
            last = made.get();
            return made;
        });
    }
    ~RecordingUpdaterFactory() { ResourceManager::SetUpdaterFactory({}); }
    RecordingUpdater* last = nullptr;                    // owned by the module
    std::shared_ptr<RecordingUpdater::Journal> journal;  // the last updater's
};

// A loader with scripted answers: the bytes of a URI, or its failure; the calls are kept until Deliver, which
// answers them in the order asked (or in `order`, by the index of the call).
class ScriptedHelper final : public IResourceHelper {
  public:
    void LoadBytes(const std::string& filePath, const LoadBytesCallbacks& callbacks,
                   std::any userData) override {
        calls.push_back({filePath, callbacks, std::move(userData)});
    }
    void Answer(size_t index) {
        const Call& call = calls.at(index);
        const auto found = bytes.find(call.uri);
        if (found != bytes.end())
            call.callbacks.LoadBytesSuccessCallback()(call.uri, found->second, 0.0f, call.userData);
        else if (call.callbacks.LoadBytesFailureCallback())
            call.callbacks.LoadBytesFailureCallback()(call.uri, failureText, call.userData);
    }
    void Deliver(const std::vector<size_t>& order = {}) {
        if (order.empty())
            for (size_t i = 0; i < calls.size(); ++i) Answer(i);
        else
            for (size_t i : order) Answer(i);
    }

    struct Call {
        std::string uri;
        LoadBytesCallbacks callbacks;
        std::any userData;
    };
    std::map<std::string, std::string> bytes;  // by URI
    std::string failureText = "missing";
    std::vector<Call> calls;
};

struct Entry {
    std::string path;
    std::string bytes;
    int priority = 0;
};

inline Resource ResourceOf(const std::string& path, int32_t size, const std::string& md5, int priority) {
    Resource r;
    r.path = path;
    r.md5 = md5;
    r.size = size;
    r.priority = priority;
    return r;
}

// The remote list of the entries, each with its own size and MD5 (or the given MD5).
inline std::string RemoteListBytes(const std::vector<Resource>& entries) {
    UpdatableVersionList list;
    list.version = "1.2.7";
    list.createDate = "2026-12-01T10:00:00Z";
    list.manifiest = entries;
    std::ostringstream out;
    UpdatableVersionSerializer serializer;
    serializer.Serialize(out, list);
    return out.str();
}

inline std::string ShippedListBytes(const std::vector<Resource>& entries) {
    LocalVersionList list;
    list.version = "1.2.0";
    list.manifiest = entries;
    std::ostringstream out;
    ReadOnlyVersionListSerializer serializer;
    serializer.Serialize(out, list);
    return out.str();
}

// The outcome of one check, as the module's completion callback received it.
struct CheckOutcome {
    bool ended = false;
    bool success = false;
    int32_t moved = -1, removed = -1, updates = -1;
    int64_t total = -1, compressed = -1;
    int32_t downloadedCount = -1;
    int64_t downloadedSize = -1;
    std::optional<std::map<int32_t, GroupRecordInfo>> records;
};

inline ResourceManager::CheckResourcesCompleteCallback Recorder(CheckOutcome& outcome) {
    return [&outcome](bool success, int32_t moved, int32_t removed, int32_t updates, int64_t total,
                      int64_t compressed, int32_t count, int64_t size,
                      const std::map<int32_t, GroupRecordInfo>* records) {
        outcome = {true, success, moved, removed, updates, total, compressed, count, size, std::nullopt};
        if (records != nullptr) outcome.records = *records;
    };
}

// Waits, driving `frame` between looks, until `done` holds; the bound only catches a hang.
inline bool Until(const std::function<bool()>& done, const std::function<void()>& frame,
                  std::chrono::seconds bound = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        frame();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace QVFramework::Download::test
