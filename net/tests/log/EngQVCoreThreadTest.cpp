/*
 * Checks when an EngQVCoreThread runs its registered services, using fakes driven from the test's
 * own thread. A ProbeService counts the passes that reach it, and a Gate holds a pass open so that
 * the test can act in the middle of it. Most tests set the idle wait to an hour, so a pass seen
 * within the deadline must come from a registration, a wake or pending work. That something does
 * not happen is shown by a short wait that has to time out.
 */
#include "net/log/EngQVCoreThread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using QV::Log::EngQVCoreThread;
using QV::Log::IThreadService;

// Long enough that a test passing means the wake signal did the work.
constexpr auto kNever = std::chrono::hours(1);
// Generous for sanitizer builds; a pass normally follows a wake within a few ms.
constexpr auto kDeadline = 60s;

// Records each call; `behaviour(call)` (1-based) says whether more work is pending.
class ProbeService : public IThreadService {
  public:
    // With no function given, UpdateService() reports no further work, so the thread goes back to
    // its idle wait.
    explicit ProbeService(std::function<bool(int)> behaviour = {}) : behaviour_(std::move(behaviour)) {}

    // Runs on the core thread. The lock covers the bookkeeping alone; behaviour_ runs after its
    // release, so a behaviour that blocks or throws does not block the test's calls to the
    // accessors.
    bool UpdateService() override {
        int call = 0;
        {
            std::lock_guard lock(mutex_);
            call = ++calls_;
            times_.push_back(Clock::now());
            char name[32] = {};
            // Linux thread names hold 15 characters plus the terminator, and "EngQVCoreThread" is
            // exactly 15 long, so the name can be compared whole.
            pthread_getname_np(pthread_self(), name, sizeof(name));
            threadName_ = name;
        }
        // Signalled before behaviour_ runs: WaitForCalls(n) means the nth call has begun, not that
        // it has finished.
        changed_.notify_all();
        return behaviour_ ? behaviour_(call) : false;
    }

    // Returns false on timeout. Tests pass a short timeout and expect false to show that no
    // further pass came.
    bool WaitForCalls(int count, std::chrono::milliseconds timeout = kDeadline) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return calls_ >= count; });
    }
    int Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<Clock::time_point> Times() {
        std::lock_guard lock(mutex_);
        return times_;
    }
    std::string ThreadName() {
        std::lock_guard lock(mutex_);
        return threadName_;
    }

  private:
    std::function<bool(int)> behaviour_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    std::vector<Clock::time_point> times_;
    std::string threadName_;
};

// A gate the service's pass waits at until the test opens it.
class Gate {
  public:
    // Waits without a deadline, so a test that lets a pass in has to call Open(). Since open_ is
    // never reset, later entries go straight through.
    void Enter() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    bool WaitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return entered_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

class EngQVCoreThreadTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
};

TEST_F(EngQVCoreThreadTest, PassesSoonAfterTheWakeSignal) {
    ProbeService service;
    // Declared after the service so that it is destroyed first; the thread holds a pointer to the
    // service.
    EngQVCoreThread thread(kNever);
    thread.RegisterService("probe", &service);
    ASSERT_TRUE(service.WaitForCalls(1));
    EXPECT_EQ("EngQVCoreThread", service.ThreadName());

    // The idle wait is an hour: a second pass within the bound came from the wake.
    thread.Wake();
    ASSERT_TRUE(service.WaitForCalls(2));
    EXPECT_FALSE(service.WaitForCalls(3, 50ms));  // one wake, one pass
}

TEST_F(EngQVCoreThreadTest, KeepsPassingWhileAServiceReportsWork) {
    // Calls 1 to 4 report more work and call 5 does not: five passes follow without any Wake(),
    // and no sixth.
    ProbeService busy([](int call) { return call < 5; });
    ProbeService idle;
    EngQVCoreThread thread(kNever);
    // The idle one first: a pass may start between the two registrations, and every pass that runs the busy
    // one must find the idle one there too.
    thread.RegisterService("idle", &idle);
    thread.RegisterService("busy", &busy);
    ASSERT_TRUE(busy.WaitForCalls(5));
    ASSERT_TRUE(idle.WaitForCalls(5));  // every service runs on every pass
    EXPECT_FALSE(busy.WaitForCalls(6, 100ms));
}

TEST_F(EngQVCoreThreadTest, IdlePassesOncePerIdleWait) {
    constexpr auto kIdle = 150ms;
    ProbeService service;
    EngQVCoreThread thread(kIdle);
    thread.RegisterService("probe", &service);
    ASSERT_TRUE(service.WaitForCalls(4));
    const auto times = service.Times();
    // A time is recorded at the start of a call, before the idle wait that follows, so a slow
    // machine can lengthen a gap but not shorten it below 150 ms.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], kIdle) << "pass " << i;
}

TEST_F(EngQVCoreThreadTest, WakeDuringAPassStartsAnotherPass) {
    Gate gate;
    ProbeService service([&](int call) {
        if (call == 1) gate.Enter();
        return false;
    });
    EngQVCoreThread thread(kNever);
    thread.RegisterService("probe", &service);
    ASSERT_TRUE(gate.WaitEntered());
    thread.Wake();  // a record queued while the pass runs
    gate.Open();
    // With an hour's idle wait, this second call comes only if a wake given during a pass is
    // remembered until that pass ends.
    EXPECT_TRUE(service.WaitForCalls(2));
}

TEST_F(EngQVCoreThreadTest, FailingServiceIsLoggedAndTheLoopGoesOn) {
    engine::LogCapture log;
    ProbeService failing([](int call) -> bool {
        if (call == 1) throw std::runtime_error("store is gone");
        return false;
    });
    ProbeService other;
    EngQVCoreThread thread(kNever);
    // Registered before the other service: the log check below needs the exception to have been
    // handled by the time the other one is first called.
    thread.RegisterService("failing", &failing);
    thread.RegisterService("other", &other);
    ASSERT_TRUE(other.WaitForCalls(1));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "store is gone"));

    thread.Wake();
    EXPECT_TRUE(failing.WaitForCalls(2));
    EXPECT_TRUE(other.WaitForCalls(2));
}

TEST_F(EngQVCoreThreadTest, RegisteredNameKeepsItsFirstService) {
    ProbeService first;
    ProbeService second;
    EngQVCoreThread thread(kNever);
    thread.RegisterService("WLogClient", &first);
    thread.RegisterService("WLogClient", &second);
    ASSERT_TRUE(first.WaitForCalls(1));
    // The first pass may have begun before the second registration was made, so a further pass is
    // needed to show which service the name stands for.
    thread.Wake();
    ASSERT_TRUE(first.WaitForCalls(2));
    EXPECT_EQ(0, second.Calls());
}

TEST_F(EngQVCoreThreadTest, UnregisterWaitsForTheRunningPass) {
    Gate gate;
    ProbeService service([&](int call) {
        if (call == 1) gate.Enter();
        return false;
    });
    EngQVCoreThread thread(kNever);
    thread.RegisterService("probe", &service);
    ASSERT_TRUE(gate.WaitEntered());

    std::atomic<bool> returned{false};
    std::thread unregister([&] {
        thread.UnregisterService("probe");
        returned = true;
    });
    // The count cannot move while the gate holds call 1; the wait also gives the helper thread 50
    // ms in which a premature return would show.
    EXPECT_FALSE(service.WaitForCalls(2, 50ms));
    EXPECT_FALSE(returned);  // the service is still inside its pass
    // Must come before the join: the helper waits for the pass, and the pass waits for the gate.
    gate.Open();
    unregister.join();

    thread.Wake();
    EXPECT_FALSE(service.WaitForCalls(2, 100ms));
}

TEST_F(EngQVCoreThreadTest, ShutdownJoinsClearsAndLogs) {
    engine::LogCapture log;
    ProbeService service;
    // Held by pointer so that the test can destroy the thread before its final checks, which then
    // cover the destructor too.
    auto thread = std::make_unique<EngQVCoreThread>(kNever);
    thread->RegisterService("probe", &service);
    ASSERT_TRUE(service.WaitForCalls(1));

    thread->Shutdown();
    const auto lines = log.Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(engine::LogType::Warning, lines[0].type);
    EXPECT_EQ("EngQVCoreThread thread quit !!!", lines[0].text);
    EXPECT_EQ("EngQVCoreThreadexit", lines[1].text);

    thread->Wake();
    thread->RegisterService("late", &service);
    thread->Shutdown();  // only the first call does anything
    thread.reset();
    EXPECT_EQ(1, service.Calls());
    EXPECT_EQ(2u, log.Lines().size());
}

}  // namespace
