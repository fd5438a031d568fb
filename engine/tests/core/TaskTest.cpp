/*
 * Drives small coroutines that suspend on the Addressables initialisation, and runs player frames
 * to complete them. Results and exceptions travel from the innermost task to whoever awaits it; an
 * error that nobody observes goes to a handler instead. That handler, the addressables state and
 * the async queue are reached through static calls and outlive a test, so the fixture resets them
 * afterwards. The cancellation token test needs neither frames nor fixture.
 */
#include "engine/core/Task.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/OperationAwaiter.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"

namespace engine {
namespace {

class Host : public Component {};

// Counts destructor runs, which shows when a coroutine frame holding one as a local is torn down.
struct Counted {
    explicit Counted(int& count) : count_(count) {}
    ~Counted() { ++count_; }
    int& count_;
};

Task<int> Initialised(int value) {
    const OperationHandle& done = co_await Await(Addressables::InitializeAsync());
    if (done.Status() != OperationStatus::Succeeded) throw std::runtime_error("init failed");
    co_return value;
}

Task<int> Doubled(int value) {
    const int got = co_await Initialised(value);
    co_return got * 2;
}

// The message is taken by value so that it lives in the coroutine frame; a reference to the
// caller's temporary would dangle after the suspension.
Task<void> Throws(std::string message) {
    co_await Await(Addressables::InitializeAsync());
    throw std::runtime_error(message);
}

Task<std::string> Catches() {
    try {
        co_await Throws("inner");
    } catch (const std::exception& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "nothing";
}

Task<void> HoldsUntilResumed(int& destroyed) {
    Counted local(destroyed);
    co_await Await(Addressables::InitializeAsync());
}

class TaskTest : public testing::Test {
  protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override {
        // A failed ASSERT can leave a test early with a handler that still refers to its locals,
        // so it is replaced before anything else is torn down.
        TaskErrors::SetUnobservedHandler({});
        Addressables::Reset();
        AsyncQueue::Clear();
        Log::SetConsoleEnabled(true);
    }
    Player player;
};

TEST_F(TaskTest, RoutinesAndTasksAwaitResultsAcrossFrames) {
    Host* host = Node::Create("host")->AddComponent<Host>();
    std::vector<int> seen;
    // The vector is passed as a parameter, not captured: the lambda object dies at the end of this
    // statement while its routine is still suspended.
    host->StartRoutine([](std::vector<int>& out) -> Routine {
        out.push_back(co_await Doubled(21));
        out.push_back(co_await Initialised(5));
    }(seen));
    EXPECT_TRUE(seen.empty()) << "operations complete in a later frame";
    // The two awaits run one after the other, so they may need several frames; the bound keeps a
    // stuck routine from looping forever.
    for (int i = 0; i < 4 && seen.size() < 2; ++i) player.RunFrame(0.02);
    EXPECT_EQ((std::vector<int>{42, 5}), seen);

    Task<int> direct = Doubled(3);
    EXPECT_FALSE(direct.IsDone());
    player.RunFrame(0.02);
    ASSERT_TRUE(direct.IsDone());
    EXPECT_EQ(6, direct.Result());
}

TEST_F(TaskTest, ErrorsReachTheAwaiterOrElseTheUnobservedHandler) {
    Task<std::string> caught = Catches();
    std::vector<std::string> unobserved;
    TaskErrors::SetUnobservedHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            unobserved.push_back(e.what());
        }
    });
    (void)Throws("dropped");  // nobody keeps it
    Task<void> kept = Throws("kept, never looked at");
    player.RunFrame(0.02);
    ASSERT_TRUE(caught.IsDone());
    EXPECT_EQ("caught inner", caught.Result());
    EXPECT_EQ(std::vector<std::string>{"dropped"}, unobserved) << "the observed error is not reported";
    // Assigning an empty task releases the failed one, and its unread error is reported at that
    // moment.
    kept = {};
    EXPECT_EQ((std::vector<std::string>{"dropped", "kept, never looked at"}), unobserved);

    TaskErrors::SetUnobservedHandler({});  // back to the default: an error line
    LogCapture log;
    (void)Throws("logged");
    player.RunFrame(0.02);
    EXPECT_TRUE(log.Contains(LogType::Error, "Unobserved task exception: logged"));
}

TEST_F(TaskTest, AFrameWhoseWakeUpIsDroppedIsDestroyed) {
    int destroyed = 0;
    Task<void> task = HoldsUntilResumed(destroyed);
    Addressables::Reset();  // drops the operation and with it the waiting frame
    AsyncQueue::Clear();
    // The local was destroyed although the coroutine never ran past its await, which is why the
    // task is still not done.
    EXPECT_EQ(1, destroyed);
    EXPECT_FALSE(task.IsDone());
}

TEST(CancellationTokenTest, OnlyItsSourceCancelsIt) {
    CancellationTokenSource source;
    const CancellationToken token = source.Token();
    EXPECT_TRUE(token.CanBeCanceled());
    EXPECT_FALSE(token.IsCancellationRequested());
    source.Cancel();
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_FALSE(CancellationToken().IsCancellationRequested());
    EXPECT_FALSE(CancellationToken().CanBeCanceled());
}

}  // namespace
}  // namespace engine
