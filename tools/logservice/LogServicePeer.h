#pragma once
// A local HTTPS log service on loopback: checks each upload's date and signature, records every request,
// answers with scripted replies and serves the event filter files. The key of its certificate stays in
// memory. Any thread may call its operations.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/testsupport/TestCa.h"

namespace logservice {

// One answer. noResponse keeps the connection open without a reply until the peer stops or the client goes.
struct Reply {
    int status = 200;
    std::string reason;  // empty: the standard phrase of the status
    std::string body;
    int delayMs = 0;
    bool noResponse = false;
};

struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The last header of this name (case-insensitive), or nullopt.
    std::optional<std::string> Header(const std::string& name) const;
    // How many headers of this name (case-insensitive) arrived.
    size_t HeaderCount(const std::string& name) const;
};

struct Upload {
    std::string date;
    bool dateOk = false;       // decimal, at least four digits, within the allowed skew when one is set
    bool signatureOk = false;  // "Authorization" is the MD5 of the signing text and the date
    bool formOk = false;       // url-encoded form with a "data" field holding a JSON object
    std::string data;          // the decoded "data" field
    std::string eventCode, eventName, eventType, gameCd, createTs, eventValue;
    int replyStatus = 0;  // 0: no response was given
    std::string replyBody;
};

struct Options {
    std::string signingText;  // 34 printable ASCII characters: the client's signing text
    std::optional<testsupport::Authority> authority;  // none: a new throw-away one
    std::vector<std::string> dnsNames{"localhost"};
    std::vector<std::string> ipLiterals{"127.0.0.1"};
    std::string listenAddress = "127.0.0.1";  // loopback only: 127.x.y.z or ::1
    uint16_t port = 0;                        // 0: a free port
    std::string uploadPath = "/external/push_log_add_ip";
    std::string filterDev = "{}";  // body of "/log_config/switch_dev.json"
    std::string filterPrd = "{}";  // body of "/log_config/switch_prd.json"
    int maxDateSkewSeconds = -1;   // -1: any date is fresh (clients on a fake clock)
    std::chrono::milliseconds maxLifetime{std::chrono::minutes(10)};  // stops by itself after this
    // Called with each upload's number (from 1) and record once it is recorded, before its reply goes out;
    // on the connection's thread, outside the peer's lock, so two may run at once.
    std::function<void(size_t number, const Upload& upload)> onUpload;
};

class LogServicePeer {
  public:
    // Listens at once; throws std::runtime_error when the address is not loopback or cannot be bound.
    explicit LogServicePeer(Options options);
    ~LogServicePeer();
    LogServicePeer(const LogServicePeer&) = delete;
    LogServicePeer& operator=(const LogServicePeer&) = delete;

    uint16_t Port() const { return port_; }
    const testsupport::Authority& Authority() const { return authority_; }
    // "https://HOST:PORT" with HOST the first DNS name (or IP literal) of the certificate.
    std::string BaseUrl() const;

    // Replies for the next uploads, in order; after them the default: {"error_code":0} when the upload
    // checks out, else error_code 103 (bad date or signature) or 102 (no usable form).
    void ScriptUploads(std::vector<Reply> replies);
    // The fixed reply of a path other than the upload and filter paths (unknown paths get 404).
    void SetRoute(const std::string& target, Reply reply);

    std::vector<Request> Requests() const;
    std::vector<Upload> Uploads() const;
    // Blocks until at least n uploads have been answered (or given no response) or the timeout passes.
    bool WaitForUploads(size_t n, std::chrono::milliseconds timeout) const;
    bool WaitForRequests(size_t n, std::chrono::milliseconds timeout) const;

    // Closes the listener and every connection; joins the threads. Idempotent.
    void Stop();
    bool Stopped() const;
    // Blocks until Stop or the lifetime bound.
    void WaitUntilStopped() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    testsupport::Authority authority_;
    uint16_t port_ = 0;
    Options options_;
};

}  // namespace logservice
