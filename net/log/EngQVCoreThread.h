#pragma once
// The log client's background thread "EngQVCoreThread": it waits for the wake signal (or the idle wait,
// 100 s), then runs every registered service once, and again after 2 ms while one reports more work.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "net/log/IThreadService.h"

namespace QV::Log {

// Shutdown order: Shutdown() (or the destructor) stops the loop after its current pass, joins the thread,
// then forgets the services. Their owners keep them alive until UnregisterService returns or the thread
// has shut down.
class EngQVCoreThread {
  public:
    static constexpr std::chrono::milliseconds kIdleWait{100000};
    static constexpr const char* kThreadName = "EngQVCoreThread";

    // The process-wide thread, started on first use.
    static EngQVCoreThread& Instance();

    // Starts the thread.
    explicit EngQVCoreThread(std::chrono::milliseconds idleWait = kIdleWait);
    ~EngQVCoreThread();
    EngQVCoreThread(const EngQVCoreThread&) = delete;
    EngQVCoreThread& operator=(const EngQVCoreThread&) = delete;

    // Any thread. Adds the service under a free name (a taken name keeps its service) and wakes the thread.
    // The service is not owned. Nothing is added after Shutdown.
    void RegisterService(std::string_view name, IThreadService* service);
    // Any thread. When it returns, the service is no longer run, except that a call from inside one of the
    // thread's own passes lets that pass finish.
    void UnregisterService(std::string_view name);
    // Any thread: sets the wake signal, so a pass starts within about 2 ms. No effect after Shutdown.
    void Wake();

    // Any thread but the core thread itself; only the first call does anything. Logs "EngQVCoreThreadexit".
    void Shutdown();

  private:
    void Run();

    const std::chrono::milliseconds idleWait_;
    std::mutex mutex_;
    std::condition_variable signal_;
    bool eventSignal_ =
        true;  // guarded by mutex_: the wake signal, set at start so the first pass runs at once
    bool quitFlag_ = false;  // guarded by mutex_
    bool shutDown_ = false;  // guarded by mutex_: Shutdown has been called
    std::vector<std::pair<std::string, IThreadService*>> services_;  // guarded by mutex_; run in this order
    // Held by the thread while it runs services, so UnregisterService can wait for a pass to end.
    std::mutex passMutex_;
    std::thread coreThread_;
    std::thread::id coreThreadId_;  // set once by the constructor; read by any thread, unlike coreThread_
};

}  // namespace QV::Log
