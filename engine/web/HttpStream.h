#pragma once
// One GET at a time whose body streams into a buffer the caller owns, with back-pressure: while a chunk waits
// in the buffer and cannot take more, the transfer is paused; taking the chunk resumes it. For clients that
// hand big bodies on piece by piece (downloads) without queueing copies of them.
//
// The transfers run on a curl worker the caller gives; their ends reach the worker's queue, which decides
// where they are recorded (run them at once for the result to show as soon as the transfer ends).
//
//   engine::HttpStream stream(worker, buffer, [&] { wake.notify_one(); });
//   stream.Start({url, engine::HttpRange{100}});
//   ... on each wake-up: if (size_t n = stream.Chunk()) { use(buffer.data(), n); stream.Release(); }
//                        if (auto end = stream.Result()) ...
//
// Thread: one consumer thread calls every member; the worker thread fills the buffer and records the end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "engine/web/Curl.h"

namespace engine {

class CurlWorker;

// Inclusive byte positions: "bytes=from-to", or "bytes=from-" without an end.
struct HttpRange {
    explicit HttpRange(int64_t first, std::optional<int64_t> last = std::nullopt) : from(first), to(last) {}

    int64_t from = 0;
    std::optional<int64_t> to;

    std::string HeaderValue() const;
};

class HttpStream {
  public:
    struct Request {
        Request(std::string address, std::optional<HttpRange> bytes = std::nullopt, bool fresh = false)
            : url(std::move(address)), range(bytes), newConnection(fresh) {}

        std::string url;
        std::optional<HttpRange> range;  // none: the whole resource
        // A connection of its own, not one kept from earlier requests (after a transport failure, for one).
        bool newConnection = false;
        long connectTimeoutMs = 0;  // 0: curl's own limit; the transfer itself has none
        // How long a chunk may wait in the buffer untaken before the request fails (Transport) and its
        // connection goes; 0: no limit. Looked at about once a second.
        long chunkWaitLimitMs = 0;
    };

    struct Outcome {
        enum class Kind {
            Success,    // a 2xx response, its whole body delivered
            HttpError,  // a status outside 2xx: the request ended at its headers
            Transport,  // no usable response: refused, reset, TLS refused, cut short, ...
        };
        Kind kind = Kind::Success;
        long status = 0;      // the final response's status; 0 when none came
        std::string message;  // the reason phrase (HttpError) or the failure's text (Transport)
        int64_t bytes = 0;    // body bytes delivered through the buffer
    };

    // The buffer stays the caller's and must outlive this object; a chunk is at most its size. `wake` runs
    // on the worker thread when a chunk starts to wait or a result is in; it must only signal, never call
    // into this object, and it is not running any more once Cancel (or the destructor) returns.
    HttpStream(CurlWorker& worker, std::span<char> buffer, std::function<void()> wake);
    ~HttpStream();  // cancels the running request
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // Cancels the running request, if any, and starts this one. The URL's transport is that of every curl
    // client (engine/web/Curl.h: TLS peers always checked, against http.caFile when set), without a proxy.
    // A worker that is not running gives a Transport result at once.
    void Start(Request request);
    // Drops the running request: nothing of it reaches the buffer or the results once this returns.
    void Cancel();

    // Bytes waiting at the start of the buffer; 0: none. They stay there, and the buffer unchanged, until
    // Release.
    size_t Chunk();
    // The chunk is taken: the buffer is free again and a paused transfer goes on.
    void Release();
    // The final response's status, reason and headers once they are in; none before, or after a failure
    // that came first.
    std::optional<HttpAnswer> Headers() const;
    // How the request ended, once it has and its last chunk has been released; none while it runs, after
    // Cancel and before any Start.
    std::optional<Outcome> Result() const;

    struct Shared;

  private:
    CurlWorker& worker_;
    const std::span<char> buffer_;
    const std::function<void()> wake_;
    std::shared_ptr<Shared> current_;  // the running request's state; null before Start and after Cancel
};

}  // namespace engine
