#pragma once
// A small HTTP(S) server on 127.0.0.1 for tests: it answers through a handler the test gives and keeps what
// it received. One thread of its own, stopped and joined by the destructor.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/testsupport/TestCa.h"

namespace testsupport {

struct HttpExchange {
    std::string method;
    std::string target;
    unsigned version = 11;                                     // 10 for HTTP/1.0, 11 for HTTP/1.1
    std::vector<std::pair<std::string, std::string>> headers;  // as received
    std::string body;
    bool chunked = false;  // the body came with chunked transfer coding

    // The first header of that name, in any case; null when missing.
    const std::string* Header(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;     // for a HEAD request only its length is sent
    bool silent = false;  // never answer (for time-outs)
};

class LocalHttpServer {
  public:
    // Runs on the server's thread.
    using Handler = std::function<HttpReply(const HttpExchange&)>;

    // Plain HTTP; with tls, HTTPS serving that certificate. Port 0 picks a free one; another that cannot be
    // bound throws boost::system::system_error.
    explicit LocalHttpServer(Handler handler, const ServerCert* tls = nullptr, unsigned short port = 0);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    unsigned short Port() const;
    // "http://127.0.0.1:<port>" (or https) followed by target.
    std::string Url(std::string_view target) const;
    // What it received so far, in order.
    std::vector<HttpExchange> Exchanges() const;
    // Blocks until at least count requests have arrived; false when the timeout passes first.
    bool WaitForExchanges(size_t count, std::chrono::milliseconds timeout) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// A loopback port nothing listens on and nothing else can take (bound, never listening, until the process
// ends), for a connection that is refused.
unsigned short ClosedLoopbackPort();

}  // namespace testsupport
