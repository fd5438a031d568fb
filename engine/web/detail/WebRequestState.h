#pragma once
// What a web request shares with the web worker's main-thread side. Main thread only: the worker thread sees
// copies (its transfer) and hands results back through its finished queue.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/web/WebRequest.h"

namespace engine {

class WebRequestWorker;

namespace detail {

// Bytes of the body so far, written by the worker thread while the transfer runs, read by the main thread.
struct WebProgress {
    std::atomic<uint64_t> received{0};
    std::atomic<int64_t> expected{-1};  // the announced length; -1 while unknown
};

struct WebRequestState {
    WebMethod method = WebMethod::Get;
    std::string url;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    bool chunked = false;
    int timeoutSeconds = 0;
    int connectTimeoutSeconds = WebRequest::kDefaultConnectTimeoutSeconds;
    size_t maxBodyBytes = 0;                                                  // 0: no limit
    std::shared_ptr<WebProgress> progress = std::make_shared<WebProgress>();  // shared with the transfer
    std::function<void(const WebResponse&)> onComplete;

    bool sent = false;
    bool done = false;
    uint64_t transferId = 0;                 // the worker's id of the transfer, while in flight
    std::weak_ptr<WebRequestWorker> worker;  // may end first: the Player owns it
    WebResponse response;
    // Tasks awaiting the request (WebRequest::await_suspend): posted to engine::AsyncQueue once it is done,
    // so a task never resumes inside the completion that may still use the request.
    std::vector<std::function<void()>> taskWaiters;

    void WakeTaskWaiters();
};

}  // namespace detail
}  // namespace engine
