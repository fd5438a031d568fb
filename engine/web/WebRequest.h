#pragma once
// The engine's web request: one HTTP(S) GET, HEAD or POST, or a read of a file:// URL. It runs on the web
// worker of the current frame loop (engine::Player) and completes on the main thread, at the start of a
// frame.
//
//   engine::Routine FetchText(std::string url) {
//       auto request = engine::WebRequest::Get(std::move(url));
//       request.Send();
//       co_await request;
//       if (request.Result() != engine::WebResult::Success) engine::Log::Error(request.Error());
//   }
//
// Main thread only. TLS peers and host names are always verified, against the authorities of
// engine::HttpSettings::CaFile() when set, else the system's. Redirects are followed to http(s) URLs only.

#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {

enum class WebMethod { Get, Head, Post };

enum class WebResult {
    InProgress,
    Success,          // a response with a status below 400, or a file read
    ConnectionError,  // no response: refused URL, connection, TLS, time-out, abort, unreadable file
    ProtocolError,    // the server answered with a status of 400 or above
};

struct WebResponse {
    WebResult result = WebResult::InProgress;
    long code = 0;      // HTTP status of the final response; 0 without one (also for file:// reads)
    std::string error;  // why it failed ("HTTP/1.1 404 Not Found" for a status); empty on success
    std::vector<std::pair<std::string, std::string>> headers;  // of the final response, in the order received
    std::string body;                                          // the bytes received

    // The first header of that name, in any case; null when there is none.
    const std::string* Header(std::string_view name) const;
};

namespace detail {
struct WebRequestState;
}

class WebRequest {
  public:
    static constexpr int kDefaultConnectTimeoutSeconds = 30;

    static WebRequest Get(std::string url);
    static WebRequest Head(std::string url);
    // contentType goes out as "Content-Type" unless a request header sets one; empty sends
    // "application/octet-stream".
    static WebRequest Post(std::string url, std::string body, std::string contentType);

    // Empty: cannot be sent.
    WebRequest();
    // Disposal: a request still in flight is aborted, its completion never runs.
    ~WebRequest();
    WebRequest(WebRequest&& other) noexcept;
    WebRequest& operator=(WebRequest&& other) noexcept;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    WebMethod Method() const;
    const std::string& Url() const;

    // Before Send. A header of the same name (any case) is replaced; an empty value is sent empty. Refused
    // (false, logged): after Send, a name that is not an HTTP token, a value with a line break or NUL, and
    // "Content-Length" and "Transfer-Encoding", which the body settings decide.
    bool SetRequestHeader(std::string_view name, std::string_view value);
    // POST: send the body with chunked transfer coding instead of a Content-Length.
    void SetChunkedTransfer(bool chunked);
    // The whole request, from Send to the last byte; 0 (the default) for no limit.
    void SetTimeoutSeconds(int seconds);
    // Until the connection (with TLS) is made; kDefaultConnectTimeoutSeconds unless set; 0 for the client's
    // own limit.
    void SetConnectTimeoutSeconds(int seconds);
    // A body growing past this many bytes ends the transfer as a ConnectionError; 0 (the default): no limit.
    void SetMaxBodyBytes(size_t bytes);
    // Runs on the main thread when the request completes; not after Abort or disposal.
    void SetOnComplete(std::function<void(const WebResponse&)> onComplete);

    // Hands the request to the web worker. False, doing nothing, when the request is empty or was sent
    // before; false, logged and done with a ConnectionError, without a frame loop. Any other failure (an URL
    // that is not http, https or file, a POST to a file) arrives as the response at the start of the next
    // frame.
    bool Send();
    // Done at once with a ConnectionError "Request aborted"; the completion is not called.
    void Abort();

    bool IsSent() const;
    bool IsDone() const;
    // The share of the body received so far, 0 to 1: 0 while its length is unknown, 1 once done.
    float DownloadProgress() const;

    // Read once done; InProgress before.
    const WebResponse& Response() const;
    WebResult Result() const { return Response().result; }
    long ResponseCode() const { return Response().code; }
    const std::string& Error() const { return Response().error; }
    const std::string& Body() const { return Response().body; }
    const std::string* ResponseHeader(std::string_view name) const { return Response().Header(name); }

    // co_await request: resumes the routine in the frame the request completes; at once when it is done or
    // was never sent.
    bool await_ready() const;
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> awaiter) const;
    // The same inside an engine::Task: it resumes from engine::AsyncQueue in the frame the request completes
    // (or is aborted), after the completion callback. The request must outlive the wait (the task holds it).
    void await_suspend(std::coroutine_handle<> awaiter) const;
    void await_resume() const noexcept {}

  private:
    WebRequest(WebMethod method, std::string url);
    void Dispose();

    std::shared_ptr<detail::WebRequestState> state_;
};

}  // namespace engine
