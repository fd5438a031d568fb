#pragma once
// The local login centre on loopback, the first of the login and pay peers: "/full_cfg",
// "/role_server_list" and "/get_notice" answer from a JSON reply file (per path: status, body, delay,
// silence), "/detect" with a probe configuration that enables nothing, anything else 404. It serves HTTPS
// with a throw-away CA of its own and records every request. One thread of its own.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TestCa.h"

namespace loginserver {

struct PathReply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};  // before the answer
    bool silent = false;                 // never answer
};

struct SeenRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class LoginPeer {
  public:
    // "/detect"'s default: the probe is enabled for nobody.
    static constexpr std::string_view kDetectReply = R"({"data":"{\"Enable\":false,\"Weight\":0}"})";

    // Port 0 picks a free one.
    explicit LoginPeer(unsigned short port = 0);
    ~LoginPeer();

    // The reply file: {"/full_cfg": {"status": 200, "body": <JSON, or a text sent as it is>, "delayMs": 0,
    // "silent": false}, ...}; every key optional. False, `error` saying why, for a file it cannot use.
    bool ApplyReplyFile(std::string_view json, std::string* error);
    void SetReply(const std::string& path, PathReply reply);

    unsigned short Port() const;
    // "https://127.0.0.1:<port>".
    std::string BaseUrl() const;
    const testsupport::Authority& Authority() const { return authority_; }
    std::vector<SeenRequest> Requests() const;

  private:
    testsupport::HttpReply Answer(const testsupport::HttpExchange& exchange);

    testsupport::Authority authority_;
    testsupport::ServerCert cert_;
    mutable std::mutex mutex_;
    std::map<std::string, PathReply> replies_;              // guarded by mutex_
    std::vector<SeenRequest> seen_;                         // guarded by mutex_
    std::unique_ptr<testsupport::LocalHttpServer> server_;  // last: stopped first
};

}  // namespace loginserver
