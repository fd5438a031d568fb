#pragma once
// The download manager: a module of priority 5 from StageworkEntry, shared by the content update and the
// package update. Tasks wait in a TaskPool by priority; one agent per helper runs them; a speed meter keeps
// the last ten seconds.
//
// Threads: every call and every tick runs under one re-entrant lock, so the main thread may add and remove
// tasks while a worker ticks, and a handler the manager runs may call it again. While the manager walks its
// agents (a tick, a pause, an immediate completion), removals are recorded and carried out once the walk is
// over: the removed task's request stops at once and reports nothing more. The counts, the speed and Paused
// are also kept in atomics, so other threads read them without waiting for a tick.

#include <any>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "download/manager/DownloadCounter.h"
#include "download/manager/DownloadTask.h"
#include "download/manager/EventHandlerList.h"
#include "download/manager/IDownloadManager.h"
#include "download/manager/RangeDownloadInfo.h"
#include "frame/foundation/TaskInfo.h"
#include "frame/foundation/TaskPool.h"
#include "frame/root/StageworkModule.h"

namespace QVFramework::Download {

class DownloadAgent;

// What the short AddDownload forms take as user data: anything that is neither a tag nor a priority.
template <typename U>
concept DownloadUserData = !std::convertible_to<U, std::string> && !std::integral<std::remove_cvref_t<U>> &&
                           std::constructible_from<std::any, U>;

class DownloadManager final : public StageworkModule, public IDownloadManager {
  public:
    static constexpr int32_t OneMegaBytes = 1048576;
    using RangeDownloadInfo = Download::RangeDownloadInfo;

    // The time-out is WDownload::ReadTimeout() as it is now.
    DownloadManager();
    ~DownloadManager() override;

    int Priority() const override { return 5; }
    // The module tick: ticks only while the thread tick is switched off.
    void Update(float elapseSeconds, float realElapseSeconds) override;
    // Disposes the agents, removes every task, shuts the agents down and resets the speed meter. From a
    // handler during a walk, once the walk is over.
    void Shutdown() override;

    void SetPaused(bool paused) override;
    int FreeAgentCount() const override;
    int WorkingAgentCount() const override;
    int WaitingTaskCount() const override;
    float CurrentSpeed() const override;
    void AddDownloadStart(DownloadStartHandler handler) override;
    void RemoveDownloadStart(const DownloadStartHandler& handler) override;
    void AddDownloadUpdate(DownloadUpdateHandler handler) override;
    void RemoveDownloadUpdate(const DownloadUpdateHandler& handler) override;
    void AddDownloadSuccess(DownloadSuccessHandler handler) override;
    void RemoveDownloadSuccess(const DownloadSuccessHandler& handler) override;
    void AddDownloadFailure(DownloadFailureHandler handler) override;
    void RemoveDownloadFailure(const DownloadFailureHandler& handler) override;
    // Null throws StageworkException "Download agent helper is invalid.".
    void AddDownloadAgentHelper(std::unique_ptr<IDownloadAgentHelper> helper) override;
    // Throws StageworkException "Download path is invalid.", "Download uri is invalid." or "You must add
    // download agent first.". A task whose file may already be complete (a slice, or a prefer length) reports
    // that completion through mainThread; without one, at the start of the manager's next tick.
    int AddDownload(const std::string& downloadPath, const std::string& downloadUri, const std::string& tag,
                    int priority, std::any userData, EngineThreadModule* mainThread) override;
    int AddDownload(const std::string& downloadPath, const std::string& downloadUri, const std::string& tag,
                    int priority, std::any userData, EngineThreadModule* mainThread,
                    std::shared_ptr<DownloadInfo> downloadInfo) override;
    bool RemoveDownload(int serialId) override;
    int RemoveDownloads(const std::string& tag) override;
    int RemoveAllDownloads() override;
    // The client's tick: the task pool, then the speed meter; only while the thread tick is switched on.
    void ThreadUpdate(float elapseSeconds, float realElapseSeconds) override;

    bool Paused() const;
    int TotalAgentCount() const;
    int FlushSize() const;
    void SetFlushSize(int bytes);
    float Timeout() const;
    void SetTimeout(float seconds);
    TaskInfo GetDownloadInfo(int serialId) const;
    std::vector<TaskInfo> GetDownloadInfos(const std::string& tag) const;
    void GetDownloadInfos(const std::string& tag, std::vector<TaskInfo>* results) const;
    std::vector<TaskInfo> GetAllDownloadInfos() const;
    void GetAllDownloadInfos(std::vector<TaskInfo>* results) const;

    // The short forms: tag absent, priority 0, user data absent, no queue, no DownloadInfo.
    int AddDownload(const std::string& downloadPath, const std::string& downloadUri) {
        return AddDownload(downloadPath, downloadUri, std::string(), 0, std::any(), nullptr);
    }
    int AddDownload(const std::string& downloadPath, const std::string& downloadUri, const std::string& tag) {
        return AddDownload(downloadPath, downloadUri, tag, 0, std::any(), nullptr);
    }
    int AddDownload(const std::string& downloadPath, const std::string& downloadUri, int priority) {
        return AddDownload(downloadPath, downloadUri, std::string(), priority, std::any(), nullptr);
    }
    template <DownloadUserData U>
    int AddDownload(const std::string& downloadPath, const std::string& downloadUri, U&& userData) {
        return AddDownload(downloadPath, downloadUri, std::string(), 0, std::any(std::forward<U>(userData)),
                           nullptr);
    }
    int AddDownload(const std::string& downloadPath, const std::string& downloadUri, const std::string& tag,
                    int priority) {
        return AddDownload(downloadPath, downloadUri, tag, priority, std::any(), nullptr);
    }
    template <DownloadUserData U>
    int AddDownload(const std::string& downloadPath, const std::string& downloadUri, const std::string& tag,
                    U&& userData) {
        return AddDownload(downloadPath, downloadUri, tag, 0, std::any(std::forward<U>(userData)), nullptr);
    }
    template <DownloadUserData U>
    int AddDownload(const std::string& downloadPath, const std::string& downloadUri, int priority,
                    U&& userData) {
        return AddDownload(downloadPath, downloadUri, std::string(), priority,
                           std::any(std::forward<U>(userData)), nullptr);
    }
    int AddDownload(const std::string& downloadPath, const std::string& downloadUri, const std::string& tag,
                    int priority, std::any userData) {
        return AddDownload(downloadPath, downloadUri, tag, priority, std::move(userData), nullptr);
    }

    // Ours: the ticking thread's signal, run on a helper's network side (any thread) whenever a chunk or a
    // result of any agent waits for the next tick; it must only signal. Once the call returns, the one it
    // replaced is not running and never runs again. None by default: the ticks come on their own.
    void SetWakeUp(std::function<void()> wakeUp);

    // Sets every agent's wait time to 0: bytes on any agent keep all of them alive.
    void ResetAllAgentWaitTime();

    // The resource-manager module's switch between the thread tick and the module tick; on by default.
    static bool EnableThreadUpdate() { return enableThreadUpdate_.load(); }
    static void SetEnableThreadUpdate(bool enable) { enableThreadUpdate_.store(enable); }

    // For the agents, under the lock.
    bool IsRemovalPending(int32_t serialId) const;
    void PostImmediateCompletion(DownloadAgent* agent, int32_t serialId, EngineThreadModule* mainThread);

  private:
    class Guard;
    class WalkScope;
    // Apart from the manager's lock: helpers call it from their network side while a tick holds that.
    struct WakeSlot {
        std::mutex mutex;              // also held while wakeUp runs
        std::function<void()> wakeUp;  // guarded by mutex
    };
    struct PendingCompletion {
        DownloadAgent* agent;
        int32_t serialId;
    };

    void Tick(float elapseSeconds, float realElapseSeconds);
    void RunImmediateCompletion(DownloadAgent* agent, int32_t serialId);
    bool MarkRemoval(int32_t serialId);
    void EndWalk();
    void DoShutdown();
    void Publish() const;
    bool HeldByThisThread() const { return lockOwner_.load() == std::this_thread::get_id(); }

    void OnDownloadAgentStart(DownloadAgent& agent);
    void OnDownloadAgentUpdate(DownloadAgent& agent, int32_t deltaLength);
    void OnDownloadAgentSuccess(DownloadAgent& agent, int64_t length);
    void OnDownloadAgentFailure(DownloadAgent& agent, const std::string& errorMessage, int32_t errorCode,
                                int32_t errorLength);

    static inline std::atomic<bool> enableThreadUpdate_{true};

    mutable std::recursive_mutex mutex_;
    mutable int lockDepth_ = 0;                       // guarded by mutex_
    mutable std::atomic<std::thread::id> lockOwner_;  // the thread in mutex_, or none

    // Declared before the pool, so the agents (in the pool) go before the helpers they use.
    std::vector<std::unique_ptr<IDownloadAgentHelper>> helpers_;                          // guarded by mutex_
    TaskPool<DownloadTask> taskPool_;                                                     // guarded by mutex_
    DownloadCounter downloadCounter_;                                                     // guarded by mutex_
    int32_t flushSize_ = OneMegaBytes;                                                    // guarded by mutex_
    float timeout_;                                                                       // guarded by mutex_
    EventHandlerList<IDownloadManager&, const DownloadStartEventArgs&> downloadStart_;    // guarded by mutex_
    EventHandlerList<IDownloadManager&, const DownloadUpdateEventArgs&> downloadUpdate_;  // guarded by mutex_
    EventHandlerList<IDownloadManager&, const DownloadSuccessEventArgs&>
        downloadSuccess_;  // guarded by mutex_
    EventHandlerList<IDownloadManager&, const DownloadFailureEventArgs&>
        downloadFailure_;                 // guarded by mutex_
    std::vector<DownloadAgent*> agents_;  // guarded by mutex_; in order of addition, owned by the pool

    int walkDepth_ = 0;                                  // guarded by mutex_
    std::vector<int32_t> pendingRemovals_;               // guarded by mutex_
    bool shutdownPending_ = false;                       // guarded by mutex_
    std::vector<PendingCompletion> pendingCompletions_;  // guarded by mutex_: completions without a queue
    std::shared_ptr<DownloadManager*> aliveToken_;       // posted completions hold it weakly
    const std::shared_ptr<WakeSlot> wake_;               // every helper's wake-up holds it

    // What other threads read without the lock, refreshed whenever the lock is left.
    mutable std::atomic<int> freeAgentCount_{0};
    mutable std::atomic<int> workingAgentCount_{0};
    mutable std::atomic<int> waitingTaskCount_{0};
    mutable std::atomic<float> currentSpeed_{0};
    mutable std::atomic<bool> paused_{false};
};

}  // namespace QVFramework::Download
