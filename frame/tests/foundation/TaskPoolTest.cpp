/*
 * Drives TaskPool with scripted agents and checks which tasks start, wait, finish and get
 * released. The agents write their calls to a shared journal, so a test can compare order as well
 * as number. Tasks come from ReferencePool, and the task pool gives them back once they are done,
 * failed, removed or left over at shutdown. Waiting tasks start inside Update, after the running
 * ones have been updated.
 */
#include "frame/foundation/TaskPool.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/tests/foundation/StageworkMessageOf.h"

namespace QVFramework {
namespace {

// A task that counts its releases. Tests read the counter through a pointer kept after the
// release, which relies on ReferencePool holding on to released objects until ClearAll.
class TestTask : public TaskBase {
  public:
    std::string Description() const override { return "task " + std::to_string(SerialId()); }
    void Clear() override {
        TaskBase::Clear();
        ++releases;
    }
    int releases = 0;  // not reset by Clear: the pool clears a task when it is released
};

// An agent whose answers to Start are set per serial id; it keeps a started task unless told otherwise.
class ScriptedAgent : public ITaskAgent<TestTask> {
  public:
    explicit ScriptedAgent(std::vector<std::string>* journal) : journal_(journal) {}

    TestTask* Task() const override { return task_; }
    void Initialize() override { journal_->push_back("init"); }
    // Uses task_ without a check, so it may be called only between Start and Reset.
    void Update(float elapseSeconds, float realElapseSeconds) override {
        journal_->push_back("update " + std::to_string(task_->SerialId()) + " " +
                            std::to_string(elapseSeconds) + " " + std::to_string(realElapseSeconds));
    }
    void Shutdown() override { journal_->push_back("shutdown"); }
    StartTaskStatus Start(TestTask* task) override {
        task_ = task;
        journal_->push_back("start " + std::to_string(task->SerialId()));
        // An id without an entry gets CanResume, so a test scripts only the answers that differ.
        auto answer = answers.find(task->SerialId());
        return answer == answers.end() ? StartTaskStatus::CanResume : answer->second;
    }
    void Reset() override { task_ = nullptr; }

    std::map<int, StartTaskStatus> answers;

  private:
    std::vector<std::string>* journal_;
    TestTask* task_ = nullptr;
};

using test::StageworkMessageOf;

class TaskPoolTest : public testing::Test {
  protected:
    // The stock of ReferencePool is static and outlives a test, unlike the journal and the pool
    // below.
    void SetUp() override { ReferencePool::ClearAll(); }
    void TearDown() override {
        // Shutdown comes first so that tasks still held go back before ClearAll drops the stock.
        // One test has already shut the pool down itself, so a second call must do no harm.
        pool.Shutdown();
        ReferencePool::ClearAll();
    }

    // The pool owns the agent. The raw pointer is for scripting answers and is good only while the
    // pool holds the agent.
    ScriptedAgent* AddAgent() {
        auto agent = std::make_unique<ScriptedAgent>(&journal);
        ScriptedAgent* raw = agent.get();
        pool.AddAgent(std::move(agent));
        return raw;
    }
    TestTask* AddTask(int serialId, int priority, std::string tag = "") {
        auto* task = ReferencePool::Acquire<TestTask>();
        // User data is ten times the id, so task 1 carries 10.
        task->Initialize(serialId, std::move(tag), priority, serialId * 10);
        pool.AddTask(task);
        return task;
    }
    std::vector<std::string> Starts() const {
        std::vector<std::string> starts;
        // With position 0, rfind can match only at the start of the line, which makes it a prefix
        // test.
        for (const auto& line : journal)
            if (line.rfind("start ", 0) == 0) starts.push_back(line);
        return starts;
    }
    // "id:status" per task, running ones first.
    std::vector<std::string> Infos() const {
        std::vector<std::string> out;
        for (const TaskInfo& info : pool.GetAllTaskInfos())
            out.push_back(std::to_string(info.SerialId()) + ":" +
                          kStatusNames[static_cast<int>(info.Status())]);
        return out;
    }

    // Indexed by the value of TaskStatus, so the order here has to follow the enum.
    static constexpr const char* kStatusNames[] = {"todo", "doing", "done"};
    // Declared before the pool and so destroyed after it: the agents inside the pool hold a
    // pointer to it.
    std::vector<std::string> journal;
    TaskPool<TestTask> pool;
};

TEST_F(TaskPoolTest, HigherPriorityStartsFirstAndEqualOnesInAddOrder) {
    ScriptedAgent* agent = AddAgent();
    for (int id = 1; id <= 4; ++id) agent->answers[id] = StartTaskStatus::Done;
    AddTask(1, 4);
    AddTask(2, 7);
    AddTask(3, 7);
    AddTask(4, 5);
    // The priorities run 7, 7, 5, 4. Tasks 2 and 3 tie and keep the order in which they were
    // added.
    EXPECT_EQ((std::vector<std::string>{"2:todo", "3:todo", "4:todo", "1:todo"}), Infos());

    pool.Update(0.1f, 0.2f);  // one agent finishing each at once serves all four in this update
    EXPECT_EQ((std::vector<std::string>{"start 2", "start 3", "start 4", "start 1"}), Starts());
    EXPECT_EQ(0, pool.WaitingTaskCount());
    EXPECT_EQ(1, pool.FreeAgentCount());
}

TEST_F(TaskPoolTest, TaskThatHasToWaitStaysFirstWhileTheNextStarts) {
    ScriptedAgent* agent = AddAgent();
    agent->answers[1] = StartTaskStatus::HasToWait;
    AddTask(1, 0);
    AddTask(2, 0);
    AddTask(3, 0);

    pool.Update(0.1f, 0.1f);
    // Task 1 cannot start yet, so the same agent is offered task 2 and keeps it. Task 3 is not
    // offered, as no agent is left, and task 1 is still ahead of it.
    EXPECT_EQ((std::vector<std::string>{"start 1", "start 2"}), Starts());
    EXPECT_EQ((std::vector<std::string>{"2:doing", "1:todo", "3:todo"}), Infos());
}

TEST_F(TaskPoolTest, DoneTaskIsReleasedNextUpdateAndItsAgentServesAWaitingTask) {
    AddAgent();
    TestTask* first = AddTask(1, 0);
    AddTask(2, 0);
    // This update only starts task 1; its agent gets its first Update call in the next one.
    pool.Update(0.1f, 0.2f);
    pool.Update(0.1f, 0.2f);
    EXPECT_EQ("update 1 0.100000 0.200000", journal.back());

    // SetDone only marks the task. The next pool update releases it and then gives the freed agent
    // task 2, which is started but not yet updated in that call.
    first->SetDone(true);
    EXPECT_EQ(TaskStatus::Done, pool.GetTaskInfo(1).Status());
    EXPECT_EQ(0, first->releases);
    journal.clear();
    pool.Update(0.1f, 0.2f);
    EXPECT_EQ(1, first->releases);                              // released (and cleared) by the pool
    EXPECT_EQ((std::vector<std::string>{"start 2"}), journal);  // no update for the done task
    EXPECT_EQ((std::vector<std::string>{"2:doing"}), Infos());
}

TEST_F(TaskPoolTest, StartAnswerDecidesWhereTheTaskGoes) {
    struct Case {
        StartTaskStatus answer;
        // Expected releases, working agents and waiting tasks after one update with a single
        // agent.
        int releases, working, waiting;
    };
    const Case cases[] = {
        {StartTaskStatus::Done, 1, 0, 0},
        {StartTaskStatus::CanResume, 0, 1, 0},
        {StartTaskStatus::HasToWait, 0, 0, 1},
        {StartTaskStatus::UnknownError, 1, 0, 0},
    };
    ScriptedAgent* agent = AddAgent();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        agent->answers[7] = c.answer;
        TestTask* task = AddTask(7, 0);
        // ReferencePool may hand out the object released in the case before, whose counter runs
        // on, so only the difference counts.
        const int releasesBefore = task->releases;
        pool.Update(0.0f, 0.0f);
        EXPECT_EQ(c.releases, task->releases - releasesBefore);
        EXPECT_EQ(c.working, pool.WorkingAgentCount());
        EXPECT_EQ(1 - c.working, pool.FreeAgentCount());
        EXPECT_EQ(c.waiting, pool.WaitingTaskCount());
        // Takes out a task still running or waiting, so the next case begins with a free agent and
        // no tasks.
        pool.RemoveAllTasks();
    }
}

TEST_F(TaskPoolTest, PausedPoolNeitherUpdatesNorStarts) {
    AddAgent();
    AddTask(1, 0);
    pool.Update(0.0f, 0.0f);
    AddTask(2, 0);
    // Gives the pool a free agent for task 2, so that only the pause can hold the task back.
    AddAgent();
    pool.SetPaused(true);
    journal.clear();
    pool.Update(0.0f, 0.0f);
    EXPECT_TRUE(journal.empty());

    pool.SetPaused(false);
    pool.Update(0.5f, 0.5f);
    EXPECT_EQ((std::vector<std::string>{"update 1 0.500000 0.500000", "start 2"}), journal);
}

TEST_F(TaskPoolTest, RemoveOperationsReturnWhatTheyRemoved) {
    AddAgent();
    AddAgent();
    TestTask* runningA = AddTask(1, 0, "a");
    AddTask(2, 0, "b");
    TestTask* waitingA = AddTask(3, 0, "a");
    AddTask(4, 0, "a");
    pool.Update(0.0f, 0.0f);  // 1 and 2 run, 3 and 4 wait

    EXPECT_FALSE(pool.RemoveTask(99));
    // Counts tasks 1, 3 and 4, running and waiting alike. Removing task 1 also frees its agent.
    EXPECT_EQ(3, pool.RemoveTasks("a"));
    EXPECT_EQ(1, runningA->releases);
    EXPECT_EQ(1, waitingA->releases);
    EXPECT_EQ((std::vector<std::string>{"2:doing"}), Infos());
    EXPECT_EQ(1, pool.FreeAgentCount());

    AddTask(5, 0);
    AddTask(6, 0);
    EXPECT_TRUE(pool.RemoveTask(5));  // waiting
    EXPECT_TRUE(pool.RemoveTask(2));  // running: its agent is free again
    EXPECT_EQ(2, pool.FreeAgentCount());

    AddTask(7, 0);
    AddTask(8, 0);
    pool.Update(0.0f, 0.0f);  // 6 and 7 run, 8 waits
    // Tasks 6 and 7 running plus 8 waiting make three. The agents stay in the pool.
    EXPECT_EQ(3, pool.RemoveAllTasks());
    EXPECT_EQ(0, pool.WorkingAgentCount());
    EXPECT_EQ(0, pool.WaitingTaskCount());
    EXPECT_EQ(2, pool.FreeAgentCount());
    EXPECT_EQ(2, pool.TotalAgentCount());
}

TEST_F(TaskPoolTest, InfosListRunningThenWaiting) {
    AddAgent();
    AddTask(1, 0, "x");
    AddTask(2, 0, "y");
    AddTask(3, 0, "x");
    pool.Update(0.0f, 0.0f);

    const TaskInfo running = pool.GetTaskInfo(1);
    EXPECT_TRUE(running.IsValid());
    EXPECT_EQ("x", running.Tag());
    EXPECT_EQ(10, std::any_cast<int>(running.UserData()));
    EXPECT_EQ("task 1", running.Description());
    EXPECT_EQ(TaskStatus::Doing, running.Status());
    EXPECT_EQ(TaskStatus::Todo, pool.GetTaskInfo(3).Status());
    // An unknown id gives an invalid info rather than an error.
    EXPECT_FALSE(pool.GetTaskInfo(42).IsValid());

    std::vector<TaskInfo> results(5);  // the filling forms empty the list first
    pool.GetTaskInfos("x", &results);
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(1, results[0].SerialId());
    EXPECT_EQ(3, results[1].SerialId());
    EXPECT_EQ(1u, pool.GetTaskInfos("y").size());
    pool.GetAllTaskInfos(&results);
    EXPECT_EQ(3u, results.size());

    EXPECT_EQ("Results is invalid.", StageworkMessageOf([&] { pool.GetAllTaskInfos(nullptr); }));
    EXPECT_EQ("Results is invalid.", StageworkMessageOf([&] { pool.GetTaskInfos("x", nullptr); }));
}

TEST_F(TaskPoolTest, RefusesMissingAgentOrTask) {
    EXPECT_EQ("Task agent is invalid.", StageworkMessageOf([&] { pool.AddAgent(nullptr); }));
    EXPECT_EQ("Task is invalid.", StageworkMessageOf([&] { pool.AddTask(nullptr); }));
    EXPECT_EQ(0, pool.TotalAgentCount());
}

TEST_F(TaskPoolTest, ShutdownReleasesTasksAndShutsAgentsDown) {
    AddAgent();
    AddAgent();
    TestTask* running = AddTask(1, 0);
    AddTask(2, 0);
    TestTask* waiting = AddTask(3, 0);
    pool.Update(0.0f, 0.0f);
    // Drops the init and start lines, which leaves one shutdown line per agent to compare.
    journal.clear();

    pool.Shutdown();
    EXPECT_EQ((std::vector<std::string>{"shutdown", "shutdown"}), journal);
    EXPECT_EQ(1, running->releases);
    EXPECT_EQ(1, waiting->releases);
    EXPECT_EQ(0, pool.TotalAgentCount());
    EXPECT_EQ(0, pool.WaitingTaskCount());
}

}  // namespace
}  // namespace QVFramework
