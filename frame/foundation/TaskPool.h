/*
 * Matches waiting tasks with free agents and follows each task until it is done. A task enters the
 * waiting list by priority, and Update() hands it to an agent taken from the free stack, which
 * then sits in the working list. A later Update() sees the task's done flag, resets the agent,
 * puts it back on the stack and releases the task. A working agent is expected to hold a task, and
 * most methods rely on that without a null check.
 */
#pragma once
// A prioritised queue of tasks run by a fixed set of agents. Takes no locks: its owner serialises all calls.

#include <cassert>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/foundation/ITaskAgent.h"
#include "frame/foundation/ReferencePool.h"
#include "frame/foundation/StageworkException.h"
#include "frame/foundation/StageworkLinkedList.h"
#include "frame/foundation/TaskBase.h"
#include "frame/foundation/TaskInfo.h"

namespace QVFramework {

// Tasks come from ReferencePool and go back there when they finish, fail or are removed.
template <typename T>
requires std::derived_from<T, TaskBase>
class TaskPool {
  public:
    using Agent = ITaskAgent<T>;

    TaskPool() = default;
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    // Gives the tasks still held back to ReferencePool; agents are not called.
    ~TaskPool() {
        for (T* task : m_WaitingTasks) ReferencePool::Release(task);
        // Only the tasks are released here; the agents are destroyed after this body, together
        // with agents_.
        for (Agent* agent : m_WorkingAgents)
            if (T* task = agent->Task()) ReferencePool::Release(task);
    }

    bool Paused() const { return m_Paused; }
    // Pausing stops only Update(); tasks can still be added, removed and queried.
    void SetPaused(bool paused) { m_Paused = paused; }
    int TotalAgentCount() const { return FreeAgentCount() + WorkingAgentCount(); }
    int FreeAgentCount() const { return static_cast<int>(m_FreeAgents.size()); }
    int WorkingAgentCount() const { return m_WorkingAgents.Count(); }
    int WaitingTaskCount() const { return m_WaitingTasks.Count(); }

    // The pool owns the agent from here; it is shut down and dropped by Shutdown().
    void AddAgent(std::unique_ptr<Agent> agent) {
        if (agent == nullptr) throw StageworkException("Task agent is invalid.");
        // Runs before the pool records the agent, so if it throws, the pool is unchanged and the
        // agent is destroyed with the parameter.
        agent->Initialize();
        m_FreeAgents.push_back(agent.get());
        agents_.push_back(std::move(agent));
    }

    // Takes the task. Higher priority runs first; equal priorities in the order added.
    void AddTask(T* task) {
        if (task == nullptr) throw StageworkException("Task is invalid.");
        // Walks from the back to the last task of equal or higher priority and inserts after it.
        // With 5, 3, 3, 1 waiting, a new 3 passes the 1 and lands behind the second 3, while a new
        // 9 passes them all and goes first.
        for (auto* node = m_WaitingTasks.Last(); node != nullptr; node = node->Previous()) {
            if (task->Priority() <= node->Value()->Priority()) {
                m_WaitingTasks.AddAfter(node, task);
                return;
            }
        }
        m_WaitingTasks.AddFirst(task);
    }

    // Stops at the first match, looking at waiting tasks before running ones, and returns false
    // when no task has the id.
    bool RemoveTask(int32_t serialId) {
        for (auto* node = m_WaitingTasks.First(); node != nullptr; node = node->Next()) {
            T* task = node->Value();
            if (task->SerialId() == serialId) {
                m_WaitingTasks.Remove(node);
                ReferencePool::Release(task);
                return true;
            }
        }
        for (auto* node = m_WorkingAgents.First(); node != nullptr; node = node->Next()) {
            Agent* agent = node->Value();
            // Read before FreeAgent(), since the agent's Reset() may drop its task. The release
            // comes last so that the task is still intact while the agent resets.
            T* task = agent->Task();
            if (task->SerialId() == serialId) {
                FreeAgent(node);
                ReferencePool::Release(task);
                return true;
            }
        }
        return false;
    }

    // Removes every task whose tag equals tag, waiting ones first; returns how many.
    int RemoveTasks(const std::string& tag) {
        int count = 0;
        for (auto* node = m_WaitingTasks.First(); node != nullptr;) {
            // Taken before the removal, because a removed node is recycled and its next link
            // cleared.
            auto* next = node->Next();
            T* task = node->Value();
            if (task->Tag() == tag) {
                m_WaitingTasks.Remove(node);
                ReferencePool::Release(task);
                ++count;
            }
            node = next;
        }
        for (auto* node = m_WorkingAgents.First(); node != nullptr;) {
            auto* next = node->Next();
            T* task = node->Value()->Task();
            if (task->Tag() == tag) {
                FreeAgent(node);
                ReferencePool::Release(task);
                ++count;
            }
            node = next;
        }
        return count;
    }

    int RemoveAllTasks() {
        // Counted first, since both lists are empty by the end.
        const int count = m_WaitingTasks.Count() + m_WorkingAgents.Count();
        for (T* task : m_WaitingTasks) ReferencePool::Release(task);
        m_WaitingTasks.Clear();
        for (Agent* agent : m_WorkingAgents) {
            T* task = agent->Task();
            agent->Reset();
            // Moves the agent without FreeAgent(), which would unlink the node this loop stands
            // on; the whole list is cleared afterwards instead.
            m_FreeAgents.push_back(agent);
            ReferencePool::Release(task);
        }
        m_WorkingAgents.Clear();
        return count;
    }

    // Running tasks first, then waiting ones; an invalid TaskInfo when no task has the id.
    TaskInfo GetTaskInfo(int32_t serialId) const {
        for (const Agent* agent : m_WorkingAgents)
            if (const T* task = agent->Task(); task->SerialId() == serialId) return RunningInfo(*task);
        for (const T* task : m_WaitingTasks)
            if (task->SerialId() == serialId) return WaitingInfo(*task);
        return {};
    }

    std::vector<TaskInfo> GetTaskInfos(const std::string& tag) const {
        std::vector<TaskInfo> results;
        // An empty tag is still a filter here and matches only tasks whose tag is empty; a null
        // pointer is what selects all tasks.
        CollectInfos(&tag, results);
        return results;
    }
    // Empties results first.
    void GetTaskInfos(const std::string& tag, std::vector<TaskInfo>* results) const {
        if (results == nullptr) throw StageworkException("Results is invalid.");
        results->clear();
        CollectInfos(&tag, *results);
    }
    std::vector<TaskInfo> GetAllTaskInfos() const {
        std::vector<TaskInfo> results;
        results.reserve(static_cast<size_t>(m_WorkingAgents.Count() + m_WaitingTasks.Count()));
        CollectInfos(nullptr, results);
        return results;
    }
    // Empties results first.
    void GetAllTaskInfos(std::vector<TaskInfo>* results) const {
        if (results == nullptr) throw StageworkException("Results is invalid.");
        results->clear();
        CollectInfos(nullptr, *results);
    }

    // Running tasks go first, so an agent freed in this call can take a waiting task in the same
    // call.
    void Update(float elapseSeconds, float realElapseSeconds) {
        if (m_Paused) return;
        ProcessRunningTasks(elapseSeconds, realElapseSeconds);
        ProcessWaitingTasks();
    }

    void Shutdown() {
        // Brings every working agent back to the free stack, so the loop below reaches all agents.
        // The pool is then empty and needs AddAgent() before it can run tasks again.
        RemoveAllTasks();
        while (!m_FreeAgents.empty()) {
            Agent* agent = m_FreeAgents.back();
            m_FreeAgents.pop_back();
            agent->Shutdown();
        }
        // Destroys the agents only after each was shut down and no raw pointer to them remains in
        // the lists.
        agents_.clear();
    }

  private:
    using AgentNode = typename StageworkLinkedList<Agent*>::Node;

    // Resets a working agent and moves it back to the free stack.
    void FreeAgent(AgentNode* node) {
        Agent* agent = node->Value();
        agent->Reset();
        m_FreeAgents.push_back(agent);
        // Recycles the node, so callers that keep walking the list must have read its next node
        // beforehand.
        m_WorkingAgents.Remove(node);
    }

    void ProcessRunningTasks(float elapseSeconds, float realElapseSeconds) {
        for (AgentNode* node = m_WorkingAgents.First(); node != nullptr;) {
            Agent* agent = node->Value();
            T* task = agent->Task();
            assert(task != nullptr && "a working agent holds a task");
            // The flag is tested before the agent's update, so a task that becomes done during
            // Update() keeps its agent until the next call.
            if (!task->Done()) {
                agent->Update(elapseSeconds, realElapseSeconds);
                node = node->Next();
                continue;
            }
            AgentNode* next = node->Next();
            FreeAgent(node);
            ReferencePool::Release(task);
            node = next;
        }
    }

    void ProcessWaitingTasks() {
        // Ends when the free stack is empty. A task that has to wait does not block those behind
        // it: with one agent and tasks A and B, if A answers HasToWait, the agent goes back on the
        // stack and is offered B in the same pass.
        for (auto* node = m_WaitingTasks.First(); node != nullptr && !m_FreeAgents.empty();) {
            Agent* agent = m_FreeAgents.back();
            m_FreeAgents.pop_back();
            // The agent counts as working while Start() runs; the node is kept so that it can be
            // taken out again if the task does not stay with it.
            AgentNode* agentNode = m_WorkingAgents.AddLast(agent);
            T* task = node->Value();
            auto* next = node->Next();
            const StartTaskStatus status = agent->Start(task);
            if (status != StartTaskStatus::CanResume) FreeAgent(agentNode);
            // A task leaves the waiting list on every answer but HasToWait. With CanResume it is
            // not released, because the agent now runs it.
            if (status != StartTaskStatus::HasToWait) m_WaitingTasks.Remove(node);
            if (status == StartTaskStatus::Done || status == StartTaskStatus::UnknownError)
                ReferencePool::Release(task);
            node = next;
        }
    }

    static TaskInfo RunningInfo(const T& task) {
        return TaskInfo(task.SerialId(), task.Tag(), task.Priority(), task.UserData(),
                        task.Done() ? TaskStatus::Done : TaskStatus::Doing, task.Description());
    }
    static TaskInfo WaitingInfo(const T& task) {
        return TaskInfo(task.SerialId(), task.Tag(), task.Priority(), task.UserData(), TaskStatus::Todo,
                        task.Description());
    }

    // Running tasks in start order, then waiting ones in run order; all of them when tag is null.
    void CollectInfos(const std::string* tag, std::vector<TaskInfo>& results) const {
        // The order matches GetTaskInfo(), with running tasks ahead of waiting ones.
        for (const Agent* agent : m_WorkingAgents)
            if (const T* task = agent->Task(); tag == nullptr || task->Tag() == *tag)
                results.push_back(RunningInfo(*task));
        for (const T* task : m_WaitingTasks)
            if (tag == nullptr || task->Tag() == *tag) results.push_back(WaitingInfo(*task));
    }

    std::vector<std::unique_ptr<Agent>> agents_;  // owns every agent, free or working
    // Holds plain pointers into agents_. Outside a call, an agent is either here or in
    // m_WorkingAgents, which is why TotalAgentCount() can add the two.
    std::vector<Agent*> m_FreeAgents;             // a stack: the last freed serves first
    StageworkLinkedList<Agent*> m_WorkingAgents;  // in start order
    StageworkLinkedList<T*> m_WaitingTasks;       // in run order
    bool m_Paused = false;
};

}  // namespace QVFramework
