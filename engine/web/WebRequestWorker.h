#pragma once
// The web worker of a frame loop: the main-thread side that completes the loop's web requests, over an
// engine::CurlWorker (one thread with a curl multi handle) that runs their transfers.
//
// A service of engine::Player, made on the first request; it delivers the finished ones at the start of each
// frame. Shutdown: the destructor stops the thread, joins it and drops the transfers still running;
// their requests never complete. The Player destroys it after its world and routines, so the requests those
// hold are disposed of first.

#include <chrono>
#include <cstddef>
#include <memory>

#include "engine/core/Player.h"

namespace engine {

namespace detail {
struct WebRequestState;
}

class WebRequestWorker : public PlayerService {
  public:
    // The worker of that frame loop's web requests.
    static std::shared_ptr<WebRequestWorker> Of(Player& player) { return player.Service<WebRequestWorker>(); }

    WebRequestWorker();
    ~WebRequestWorker() override;
    WebRequestWorker(const WebRequestWorker&) = delete;
    WebRequestWorker& operator=(const WebRequestWorker&) = delete;

    // Main thread, from engine::WebRequest: queues the request's transfer, or its refusal.
    void Start(const std::shared_ptr<detail::WebRequestState>& state);
    // Main thread: drops the transfer; its outcome, if it is already finished, is never delivered.
    void Cancel(detail::WebRequestState& state);

    // Main thread: completes every request whose transfer has finished, in the order they finished (sets the
    // response, marks it done, runs its completion; a completion that throws is logged as an exception).
    void DeliverFinished();
    void BeginFrame() override { DeliverFinished(); }
    // Blocks until a finished transfer waits for delivery, or the timeout passes; true when one waits. For
    // tests and tools that drive frames by hand, to wait on the network without sleeping.
    bool WaitForFinished(std::chrono::milliseconds timeout);
    // Main thread: requests sent and neither delivered nor cancelled yet.
    size_t PendingCount() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // keeps curl out of the header
};

}  // namespace engine
