#pragma once
// For the local peers' programs: SIGTERM and SIGINT are taken by one thread of their own, so that a program
// stops the same way, and says what it did, at its time bound and on a signal.

#include <pthread.h>
#include <signal.h>

#include <functional>
#include <thread>

namespace testsupport {

class StopSignals {
  public:
    // Before any other thread starts, which then inherits the blocked signals.
    StopSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    }

    // Blocks in waitUntilStopped; a signal meanwhile runs stop. stop runs once more at the end, so it must
    // be idempotent.
    void Serve(const std::function<void()>& stop, const std::function<void()>& waitUntilStopped) {
        std::thread taker([&] {
            int received = 0;
            sigwait(&signals_, &received);
            stop();
        });
        waitUntilStopped();
        stop();
        pthread_kill(taker.native_handle(), SIGTERM);  // releases the sigwait after a stop at the bound
        taker.join();
    }

  private:
    sigset_t signals_;
};

}  // namespace testsupport
