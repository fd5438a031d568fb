/*
 * Gives callers a movable handle to one web request, whose state is shared with the worker that
 * runs it and the coroutines that wait for it. The setters fill that state until Send marks it
 * sent and passes it to the worker of the current Player; progress, completion and response are
 * then read from it. A request can be sent once, and disposing of the handle aborts it if it is
 * still running. A handle that was moved from or disposed of has no state and reads as an unsent
 * GET with an empty URL.
 */
#include "engine/web/WebRequest.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Task.h"
#include "engine/web/Curl.h"
#include "engine/web/WebRequestWorker.h"
#include "engine/web/detail/WebRequestState.h"

namespace engine {

namespace {

// RFC 9110 token characters.
bool IsToken(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char outside ASCII can have.
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

bool IsHeaderValue(std::string_view value) {
    // The length is given because the list holds a zero byte, at which a plain literal would end.
    // A line break in a value would begin another header line.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

const WebResponse& EmptyResponse() {
    static const WebResponse* empty = new WebResponse();
    return *empty;
}

}  // namespace

// The pointer leads into this response, so it must not be kept beyond the response or across an
// Abort, which replaces the contents.
const std::string* WebResponse::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsIgnoreCase(key, name)) return &value;
    return nullptr;
}

WebRequest::WebRequest() = default;

WebRequest::WebRequest(WebMethod method, std::string url)
    : state_(std::make_shared<detail::WebRequestState>()) {
    state_->method = method;
    state_->url = std::move(url);
}

WebRequest WebRequest::Get(std::string url) {
    return WebRequest(WebMethod::Get, std::move(url));
}

WebRequest WebRequest::Head(std::string url) {
    return WebRequest(WebMethod::Head, std::move(url));
}

WebRequest WebRequest::Post(std::string url, std::string body, std::string contentType) {
    WebRequest request(WebMethod::Post, std::move(url));
    request.state_->body = std::move(body);
    request.state_->contentType = std::move(contentType);
    return request;
}

WebRequest::~WebRequest() {
    Dispose();
}

WebRequest::WebRequest(WebRequest&& other) noexcept : state_(std::move(other.state_)) {}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
    if (this != &other) {
        Dispose();
        state_ = std::move(other.state_);
    }
    return *this;
}

void WebRequest::Dispose() {
    if (!state_) return;
    Abort();
    state_.reset();
}

WebMethod WebRequest::Method() const {
    return state_ ? state_->method : WebMethod::Get;
}

const std::string& WebRequest::Url() const {
    static const std::string* none = new std::string();
    return state_ ? state_->url : *none;
}

bool WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    if (!state_ || state_->sent) return false;
    if (!IsToken(name) || !IsHeaderValue(value)) {
        // Neither is echoed: the value may be a credential, and a bad name may break the log line.
        Log::Error("WebRequest: refused a request header with invalid characters");
        return false;
    }
    if (EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Transfer-Encoding")) {
        Log::Error("WebRequest: refused the request header \"" + std::string(name) +
                   "\", which the body settings decide");
        return false;
    }
    auto& headers = state_->headers;
    const auto it = std::find_if(headers.begin(), headers.end(),
                                 [&](const auto& header) { return EqualsIgnoreCase(header.first, name); });
    // Setting "ACCEPT" after "Accept" replaces the value and keeps the first spelling, so the list
    // holds a name once.
    if (it != headers.end()) {
        it->second.assign(value);
    } else {
        headers.emplace_back(std::string(name), std::string(value));
    }
    return true;
}

void WebRequest::SetChunkedTransfer(bool chunked) {
    if (state_ && !state_->sent) state_->chunked = chunked;
}

void WebRequest::SetTimeoutSeconds(int seconds) {
    if (state_ && !state_->sent) state_->timeoutSeconds = std::max(0, seconds);
}

void WebRequest::SetMaxBodyBytes(size_t bytes) {
    if (state_ && !state_->sent) state_->maxBodyBytes = bytes;
}

void WebRequest::SetConnectTimeoutSeconds(int seconds) {
    if (state_ && !state_->sent) state_->connectTimeoutSeconds = std::max(0, seconds);
}

void WebRequest::SetOnComplete(std::function<void(const WebResponse&)> onComplete) {
    if (state_) state_->onComplete = std::move(onComplete);
}

bool WebRequest::Send() {
    if (!state_ || state_->sent) return false;
    // Set before anything can fail, so a request that found no Player cannot be sent again. It
    // counts as done, with the error in its response and its callback dropped uncalled.
    state_->sent = true;
    Player* player = Player::Current();
    if (player == nullptr) {
        state_->done = true;
        state_->response.result = WebResult::ConnectionError;
        state_->response.error = "No frame loop runs web requests";
        state_->onComplete = nullptr;
        Log::Error("WebRequest: " + state_->response.error);
        return false;
    }
    const std::shared_ptr<WebRequestWorker> worker = WebRequestWorker::Of(*player);
    // Stored before Start, so that Abort can reach the worker as soon as the request runs.
    state_->worker = worker;
    worker->Start(state_);
    return true;
}

void WebRequest::Abort() {
    if (!state_ || !state_->sent || state_->done) return;
    // The worker is told to let go before the response is overwritten. The callback is dropped, so
    // it does not hear of the abort, while waiting tasks are still woken and find the error in the
    // response.
    if (auto worker = state_->worker.lock()) worker->Cancel(*state_);
    state_->done = true;
    state_->onComplete = nullptr;
    state_->response = WebResponse();
    state_->response.result = WebResult::ConnectionError;
    state_->response.error = "Request aborted";
    state_->WakeTaskWaiters();
}

bool WebRequest::IsSent() const {
    return state_ && state_->sent;
}

bool WebRequest::IsDone() const {
    return state_ && state_->done;
}

// With 300 of 1200 expected bytes this gives 0.25, and more bytes than expected stay at 1. While
// the expected size is unknown it is 0, and a request that is done gives 1 even if it failed or
// was aborted.
float WebRequest::DownloadProgress() const {
    if (!state_) return 0.0f;
    if (state_->done) return 1.0f;
    const int64_t expected = state_->progress->expected.load(std::memory_order_relaxed);
    if (expected <= 0) return 0.0f;
    const auto received = static_cast<double>(state_->progress->received.load(std::memory_order_relaxed));
    return static_cast<float>(std::min(1.0, received / static_cast<double>(expected)));
}

const WebResponse& WebRequest::Response() const {
    return state_ ? state_->response : EmptyResponse();
}

bool WebRequest::await_ready() const {
    // An unsent request does not suspend its awaiter, since nothing would wake it. This check also
    // ensures that await_suspend finds a state.
    return !state_ || !state_->sent || state_->done;
}

void WebRequest::await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const {
    // The condition shares the state, so the routine may outlive this handle (disposal marks it done).
    WaitUntil{[state = state_] { return state->done; }}.await_suspend(awaiter);
}

void WebRequest::await_suspend(std::coroutine_handle<> awaiter) const {
    state_->taskWaiters.push_back(
        [frame = std::make_shared<detail::SuspendedFrame>(awaiter)] { frame->Resume(); });
}

void detail::WebRequestState::WakeTaskWaiters() {
    // The list is emptied before the waiters are posted, so a second call does not resume the same
    // frame again.
    for (auto& waiter : std::exchange(taskWaiters, {})) AsyncQueue::Post(std::move(waiter));
}

}  // namespace engine
