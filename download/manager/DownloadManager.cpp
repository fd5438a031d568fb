/*
 * Runs downloads by tying a task pool, its agents and a speed counter together under one lock.
 * AddDownload queues a task, Tick drives the pool, and the agents report back through the
 * OnDownloadAgent methods, which turn their reports into pooled events for the handlers. Handlers
 * run inside the tick and may call the manager again, so removals and shutdowns asked for during a
 * walk over the agents are noted and carried out when the outermost walk ends. Status getters read
 * atomic copies, so other threads need not wait for a tick.
 */
#include "download/manager/DownloadManager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "download/common/Log.h"
#include "download/facade/WDownload.h"
#include "download/manager/DownloadAgent.h"
#include "download/manager/IDownloadAgentHelper.h"
#include "download/manager/PooledRecord.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/EngineThreadModule.h"

namespace QVFramework::Download {

namespace {
// Updates of tasks with this tag are left out of the speed figure, though handlers still receive
// them.
constexpr std::string_view kSpeedCheckerTag = "UpdateSpeedChecker";
}

// Holds the lock; the outermost one refreshes the lock-free copies as it leaves.
class DownloadManager::Guard {
  public:
    // Guards nest on one thread, as when Tick calls RunImmediateCompletion, so the mutex has to be
    // re-entrant. The depth is changed only while the mutex is held and so needs no atomic.
    explicit Guard(const DownloadManager& manager) : manager_(manager) {
        manager_.mutex_.lock();
        if (manager_.lockDepth_++ == 0) manager_.lockOwner_.store(std::this_thread::get_id());
    }
    ~Guard() {
        if (--manager_.lockDepth_ == 0) {
            // Published before the mutex is released, so the copies match the state this holder
            // leaves behind.
            manager_.Publish();
            // A default thread id matches no running thread, so nobody counts as the owner from
            // here on.
            manager_.lockOwner_.store(std::thread::id());
        }
        manager_.mutex_.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

  private:
    const DownloadManager& manager_;
};

// A walk over the agents, during which removals wait; the outermost one carries them out at its end.
class DownloadManager::WalkScope {
  public:
    // Create it after a Guard: it is then destroyed first, and EndWalk still runs under the lock.
    explicit WalkScope(DownloadManager& manager) : manager_(manager) { ++manager_.walkDepth_; }
    ~WalkScope() {
        if (--manager_.walkDepth_ == 0) manager_.EndWalk();
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

  private:
    DownloadManager& manager_;
};

// The counter works out a new speed every second over at most the last 10 seconds. The token holds
// this manager's address; completions posted to the main thread keep a weak reference to it.
DownloadManager::DownloadManager()
    : downloadCounter_(1.0f, 10.0f),
      timeout_(static_cast<float>(WDownload::ReadTimeout())),
      aliveToken_(std::make_shared<DownloadManager*>(this)),
      wake_(std::make_shared<WakeSlot>()) {}

DownloadManager::~DownloadManager() {
    // Dropped first, so a posted completion that starts later finds the token expired and does not
    // touch the manager.
    aliveToken_.reset();
    try {
        // Calls DoShutdown directly, since there is no later walk end to leave it to. The catch is
        // needed because an exception leaving a destructor ends the program.
        Guard guard(*this);
        DoShutdown();
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
}

// Called by the outermost Guard as it leaves, with the lock still held.
void DownloadManager::Publish() const {
    freeAgentCount_.store(taskPool_.FreeAgentCount());
    workingAgentCount_.store(taskPool_.WorkingAgentCount());
    waitingTaskCount_.store(taskPool_.WaitingTaskCount());
    currentSpeed_.store(downloadCounter_.CurrentSpeed());
    paused_.store(taskPool_.Paused());
}

void DownloadManager::Update(float elapseSeconds, float realElapseSeconds) {
    // Update and ThreadUpdate test the same switch in opposite ways, so both may be called
    // regularly and just one of them ticks.
    if (EnableThreadUpdate()) return;
    Tick(elapseSeconds, realElapseSeconds);
}

void DownloadManager::ThreadUpdate(float elapseSeconds, float realElapseSeconds) {
    if (!EnableThreadUpdate()) return;
    Tick(elapseSeconds, realElapseSeconds);
}

void DownloadManager::Tick(float elapseSeconds, float realElapseSeconds) {
    Guard guard(*this);
    if (walkDepth_ > 0) return;  // a handler ticking again: the running walk goes on
    {
        WalkScope walk(*this);
        std::vector<PendingCompletion> completions;
        // Swapped out so that the loop runs over a fixed list: a completion posted while it runs
        // goes into the emptied member and waits for the next tick.
        completions.swap(pendingCompletions_);
        for (const PendingCompletion& completion : completions)
            RunImmediateCompletion(completion.agent, completion.serialId);
        taskPool_.Update(elapseSeconds, realElapseSeconds);
    }
    // Runs after the agents, so bytes they have just recorded are aged by this tick as well and
    // can count in the speed at once.
    downloadCounter_.Update(elapseSeconds, realElapseSeconds);
}

void DownloadManager::Shutdown() {
    Guard guard(*this);
    // A handler is asking from inside a walk. Shutting down now would delete agents that are still
    // on the call stack, so EndWalk does it later.
    if (walkDepth_ > 0) {
        shutdownPending_ = true;
        return;
    }
    DoShutdown();
}

// Needs the lock and no walk in progress. The agents are disposed of while they still exist, then
// the pool deletes them.
void DownloadManager::DoShutdown() {
    shutdownPending_ = false;
    for (DownloadAgent* agent : agents_) agent->Dispose();
    taskPool_.Shutdown();  // deletes the agents
    // These are plain pointers to agents that are now gone; RunImmediateCompletion relies on this
    // list to tell which agents still exist.
    agents_.clear();
    pendingRemovals_.clear();
    pendingCompletions_.clear();
    downloadCounter_.Shutdown();
}

void DownloadManager::EndWalk() {
    // Removals first: a shutdown asked for meanwhile removes everything anyway.
    std::vector<int32_t> removals;
    removals.swap(pendingRemovals_);
    for (int32_t serialId : removals) taskPool_.RemoveTask(serialId);
    if (shutdownPending_) DoShutdown();
}

bool DownloadManager::IsRemovalPending(int32_t serialId) const {
    return std::find(pendingRemovals_.begin(), pendingRemovals_.end(), serialId) != pendingRemovals_.end();
}

// Returns false for an unknown task or one already marked, so callers count a task once. The task
// stays in the pool until the walk ends, but an agent working on it is told straight away.
bool DownloadManager::MarkRemoval(int32_t serialId) {
    if (IsRemovalPending(serialId) || !taskPool_.GetTaskInfo(serialId).IsValid()) return false;
    pendingRemovals_.push_back(serialId);
    for (DownloadAgent* agent : agents_)
        if (agent->Task() != nullptr && agent->Task()->SerialId() == serialId) agent->Abandon();
    return true;
}

// Without a main thread module the completion waits for the next tick; with one it is handed to
// that module. This takes no lock itself, so the caller must hold it for the pending list.
void DownloadManager::PostImmediateCompletion(DownloadAgent* agent, int32_t serialId,
                                              EngineThreadModule* mainThread) {
    if (mainThread == nullptr) {
        pendingCompletions_.push_back({agent, serialId});
        return;
    }
    // Captures the agent as a bare pointer, which is looked up in the agent list before it is
    // used, and the serial, which names the task meant.
    mainThread->RunOnMainThread([token = std::weak_ptr<DownloadManager*>(aliveToken_), agent, serialId] {
        if (const std::shared_ptr<DownloadManager*> alive = token.lock())
            (*alive)->RunImmediateCompletion(agent, serialId);
    });
}

void DownloadManager::RunImmediateCompletion(DownloadAgent* agent, int32_t serialId) {
    Guard guard(*this);
    // The agent may be gone (a shutdown) or busy with another task since: the serial tells.
    if (std::find(agents_.begin(), agents_.end(), agent) == agents_.end()) return;
    // Called from Tick this is an inner walk, so removals wait for the outer one; called from the
    // main thread it is the outermost and carries them out itself.
    WalkScope walk(*this);
    agent->CompleteImmediately(serialId);
}

void DownloadManager::SetPaused(bool paused) {
    Guard guard(*this);
    // A repeated call stops here, so agents are not paused or resumed twice.
    if (paused == taskPool_.Paused()) return;
    taskPool_.SetPaused(paused);
    // Keeps a removal or shutdown requested during the loop from deleting agents under it.
    WalkScope walk(*this);
    for (DownloadAgent* agent : agents_) agent->Pause(paused);
}

// The copies are refreshed only when the outermost Guard leaves. A handler running inside a tick
// therefore reads the live value, while other threads take the copy without waiting; the count and
// speed getters work the same way.
bool DownloadManager::Paused() const {
    return HeldByThisThread() ? taskPool_.Paused() : paused_.load();
}

int DownloadManager::FreeAgentCount() const {
    return HeldByThisThread() ? taskPool_.FreeAgentCount() : freeAgentCount_.load();
}

int DownloadManager::WorkingAgentCount() const {
    return HeldByThisThread() ? taskPool_.WorkingAgentCount() : workingAgentCount_.load();
}

int DownloadManager::WaitingTaskCount() const {
    return HeldByThisThread() ? taskPool_.WaitingTaskCount() : waitingTaskCount_.load();
}

int DownloadManager::TotalAgentCount() const {
    return FreeAgentCount() + WorkingAgentCount();
}

float DownloadManager::CurrentSpeed() const {
    return HeldByThisThread() ? downloadCounter_.CurrentSpeed() : currentSpeed_.load();
}

// Has no lock-free copy, so a call from another thread waits for a running tick to end.
int DownloadManager::FlushSize() const {
    Guard guard(*this);
    return flushSize_;
}

// AddDownload passes the value current at that moment to the task it creates; the timeout is
// handled likewise.
void DownloadManager::SetFlushSize(int bytes) {
    Guard guard(*this);
    flushSize_ = bytes;
}

float DownloadManager::Timeout() const {
    Guard guard(*this);
    return timeout_;
}

void DownloadManager::SetTimeout(float seconds) {
    Guard guard(*this);
    timeout_ = seconds;
}

// Changing a handler list takes the manager's lock, so another thread doing so waits while a tick
// is raising events.
void DownloadManager::AddDownloadStart(DownloadStartHandler handler) {
    Guard guard(*this);
    downloadStart_.Add(std::move(handler));
}
void DownloadManager::RemoveDownloadStart(const DownloadStartHandler& handler) {
    Guard guard(*this);
    downloadStart_.Remove(handler);
}
void DownloadManager::AddDownloadUpdate(DownloadUpdateHandler handler) {
    Guard guard(*this);
    downloadUpdate_.Add(std::move(handler));
}
void DownloadManager::RemoveDownloadUpdate(const DownloadUpdateHandler& handler) {
    Guard guard(*this);
    downloadUpdate_.Remove(handler);
}
void DownloadManager::AddDownloadSuccess(DownloadSuccessHandler handler) {
    Guard guard(*this);
    downloadSuccess_.Add(std::move(handler));
}
void DownloadManager::RemoveDownloadSuccess(const DownloadSuccessHandler& handler) {
    Guard guard(*this);
    downloadSuccess_.Remove(handler);
}
void DownloadManager::AddDownloadFailure(DownloadFailureHandler handler) {
    Guard guard(*this);
    downloadFailure_.Add(std::move(handler));
}
void DownloadManager::RemoveDownloadFailure(const DownloadFailureHandler& handler) {
    Guard guard(*this);
    downloadFailure_.Remove(handler);
}

void DownloadManager::AddDownloadAgentHelper(std::unique_ptr<IDownloadAgentHelper> helper) {
    if (helper == nullptr) throw StageworkException("Download agent helper is invalid.");
    Guard guard(*this);
    // The agent borrows the helper. The manager keeps the helper in helpers_, the task pool comes
    // to own the agent, and agents_ holds a plain pointer for walking.
    auto agent = std::make_unique<DownloadAgent>(helper.get(), this);
    agent->DownloadAgentStart = {this, &DownloadManager::OnDownloadAgentStart};
    agent->DownloadAgentUpdate = {this, &DownloadManager::OnDownloadAgentUpdate};
    agent->DownloadAgentSuccess = {this, &DownloadManager::OnDownloadAgentSuccess};
    agent->DownloadAgentFailure = {this, &DownloadManager::OnDownloadAgentFailure};
    // Taken now, because the unique_ptr is empty once it has been moved into the pool.
    DownloadAgent* added = agent.get();
    // Under the slot's lock, so that once SetWakeUp returns the one it replaced is not running.
    helper->SetWakeUp([slot = wake_] {
        // The helper shares the slot, not the manager, so a wake-up stays valid whichever of the
        // two goes first; with no function set it does nothing.
        std::lock_guard lock(slot->mutex);
        if (slot->wakeUp) slot->wakeUp();
    });
    // Moving the unique_ptr leaves the helper where it is, so the agent's pointer to it stays
    // good.
    helpers_.push_back(std::move(helper));
    taskPool_.AddAgent(std::move(agent));
    agents_.push_back(added);
}

int DownloadManager::AddDownload(const std::string& downloadPath, const std::string& downloadUri,
                                 const std::string& tag, int priority, std::any userData,
                                 EngineThreadModule* mainThread) {
    return AddDownload(downloadPath, downloadUri, tag, priority, std::move(userData), mainThread, nullptr);
}

int DownloadManager::AddDownload(const std::string& downloadPath, const std::string& downloadUri,
                                 const std::string& tag, int priority, std::any userData,
                                 EngineThreadModule* mainThread, std::shared_ptr<DownloadInfo> downloadInfo) {
    if (downloadPath.empty()) throw StageworkException("Download path is invalid.");
    if (downloadUri.empty()) throw StageworkException("Download uri is invalid.");
    Guard guard(*this);
    if (taskPool_.TotalAgentCount() <= 0) throw StageworkException("You must add download agent first.");
    DownloadTask* task = DownloadTask::Create(downloadPath, downloadUri, tag, priority, std::move(userData),
                                              flushSize_, timeout_, mainThread, std::move(downloadInfo));
    // Read before the pool takes the task, which this method does not touch afterwards.
    const int32_t serialId = task->SerialId();
    taskPool_.AddTask(task);
    return serialId;
}

// During a walk, true means that the task has been marked; it leaves the pool when the walk ends.
bool DownloadManager::RemoveDownload(int serialId) {
    Guard guard(*this);
    if (walkDepth_ > 0) return MarkRemoval(serialId);
    return taskPool_.RemoveTask(serialId);
}

int DownloadManager::RemoveDownloads(const std::string& tag) {
    Guard guard(*this);
    if (walkDepth_ == 0) return taskPool_.RemoveTasks(tag);
    // Counts newly marked tasks: of three with the tag, one of them already pending, the result is
    // 2.
    int count = 0;
    for (const TaskInfo& info : taskPool_.GetTaskInfos(tag))
        if (MarkRemoval(info.SerialId())) ++count;
    return count;
}

int DownloadManager::RemoveAllDownloads() {
    Guard guard(*this);
    if (walkDepth_ == 0) return taskPool_.RemoveAllTasks();
    int count = 0;
    for (const TaskInfo& info : taskPool_.GetAllTaskInfos())
        if (MarkRemoval(info.SerialId())) ++count;
    return count;
}

TaskInfo DownloadManager::GetDownloadInfo(int serialId) const {
    Guard guard(*this);
    // A marked task is still in the pool, but to callers it already looks gone, as it would after
    // a direct removal.
    if (IsRemovalPending(serialId)) return {};
    return taskPool_.GetTaskInfo(serialId);
}

std::vector<TaskInfo> DownloadManager::GetDownloadInfos(const std::string& tag) const {
    std::vector<TaskInfo> results;
    GetDownloadInfos(tag, &results);
    return results;
}

void DownloadManager::GetDownloadInfos(const std::string& tag, std::vector<TaskInfo>* results) const {
    Guard guard(*this);
    taskPool_.GetTaskInfos(tag, results);
    // The pool still lists marked tasks, so they are taken out here to agree with GetDownloadInfo.
    std::erase_if(*results, [this](const TaskInfo& info) { return IsRemovalPending(info.SerialId()); });
}

std::vector<TaskInfo> DownloadManager::GetAllDownloadInfos() const {
    std::vector<TaskInfo> results;
    GetAllDownloadInfos(&results);
    return results;
}

void DownloadManager::GetAllDownloadInfos(std::vector<TaskInfo>* results) const {
    Guard guard(*this);
    taskPool_.GetAllTaskInfos(results);
    std::erase_if(*results, [this](const TaskInfo& info) { return IsRemovalPending(info.SerialId()); });
}

void DownloadManager::SetWakeUp(std::function<void()> wakeUp) {
    // Declared outside the block so that the replaced function, with whatever it captured, is
    // destroyed after the slot's lock is released.
    std::function<void()> old;
    {
        std::lock_guard lock(wake_->mutex);
        old = std::exchange(wake_->wakeUp, std::move(wakeUp));
    }
}

// Goes through the whole agent list, so free agents are reset along with working ones.
void DownloadManager::ResetAllAgentWaitTime() {
    Guard guard(*this);
    for (DownloadAgent* agent : agents_) agent->SetWaitTime(0);
}

void DownloadManager::OnDownloadAgentStart(DownloadAgent& agent) {
    // With no handlers the method leaves before it copies strings and user data into a record.
    if (downloadStart_.Empty()) return;
    const DownloadTask& task = *agent.Task();
    const PooledRecord<DownloadStartEventArgs> e(DownloadStartEventArgs::Create(
        task.SerialId(), task.DownloadPath(), task.DownloadUri(), agent.StartLength(), task.UserData()));
    downloadStart_.Invoke(*this, *e);
}

void DownloadManager::OnDownloadAgentUpdate(DownloadAgent& agent, int32_t deltaLength) {
    const DownloadTask& task = *agent.Task();
    // Recorded before the handler test, so the speed is right even when nobody listens for
    // updates.
    if (task.Tag() != kSpeedCheckerTag) downloadCounter_.RecordDeltaLength(deltaLength);
    if (downloadUpdate_.Empty()) return;
    const PooledRecord<DownloadUpdateEventArgs> e(DownloadUpdateEventArgs::Create(
        task.SerialId(), task.DownloadPath(), task.DownloadUri(), agent.CurrentLength(), deltaLength,
        task.UserData(), task.GetDownloadInfo()));
    downloadUpdate_.Invoke(*this, *e);
}

// The event reports the agent's CurrentLength; the length handed to this callback is not used.
void DownloadManager::OnDownloadAgentSuccess(DownloadAgent& agent, int64_t length) {
    (void)length;
    if (downloadSuccess_.Empty()) return;
    const DownloadTask& task = *agent.Task();
    const PooledRecord<DownloadSuccessEventArgs> e(
        DownloadSuccessEventArgs::Create(task.SerialId(), task.DownloadPath(), task.DownloadUri(),
                                         agent.CurrentLength(), task.UserData(), task.GetDownloadInfo()));
    downloadSuccess_.Invoke(*this, *e);
}

// Passes the agent's message, code and length on as they are, adding the task's identity, user
// data and info.
void DownloadManager::OnDownloadAgentFailure(DownloadAgent& agent, const std::string& errorMessage,
                                             int32_t errorCode, int32_t errorLength) {
    if (downloadFailure_.Empty()) return;
    const DownloadTask& task = *agent.Task();
    const PooledRecord<DownloadFailureEventArgs> e(DownloadFailureEventArgs::Create(
        task.SerialId(), task.DownloadPath(), task.DownloadUri(), errorMessage, task.UserData(), errorCode,
        task.GetDownloadInfo(), errorLength));
    downloadFailure_.Invoke(*this, *e);
}

}  // namespace QVFramework::Download
