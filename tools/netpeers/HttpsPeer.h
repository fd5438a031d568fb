#pragma once
// A local HTTPS peer on loopback for the probe and the DNS resolvers: scripted replies per path ("/detect",
// "/resolve", "/d", anything else), delays, dropped connections. It serves the certificate it is given (for
// DNS names and IP literals, from tools/testsupport/TestCa.h) and records every request. One thread of its
// own.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace netpeers {

struct Reply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};  // before the answer
    bool drop = false;                   // close the connection without answering
};

struct SeenRequest {
    std::string target;  // path and query, as sent
    std::string host;    // the Host header
};

class HttpsPeer {
  public:
    // PEM texts of the server certificate and its private key.
    HttpsPeer(std::string certPem, std::string keyPem);
    ~HttpsPeer();  // stops and joins
    HttpsPeer(const HttpsPeer&) = delete;
    HttpsPeer& operator=(const HttpsPeer&) = delete;

    // Binds 127.0.0.1 on a free port and starts the thread; false with Error().
    bool Start();
    const std::string& Error() const;
    std::uint16_t Port() const;

    // The reply for a path (the target without its query); paths without one get 404.
    void SetReply(const std::string& path, Reply reply);
    std::vector<SeenRequest> Requests() const;
    void Stop();

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace netpeers
