#pragma once
// The local login centre and login server on loopback. Login centre: "/full_cfg", "/role_server_list" and
// "/get_notice" answer from a JSON reply file (per path: status, body, delay, silence), "/detect" with a
// probe configuration that enables nothing. Login server: "/login/visitor", "/login/fast", "/login/third",
// "/login/sms" and "/bind/third" log accounts in with random tokens and account ids, accept only their own
// tokens, provider credentials from the reply file and SMS codes they made (told to an observer), unless a
// path is scripted (a code, status, body, delay or silence). Anything else 404. It serves HTTPS with a
// throw-away CA of its own and records every request. One thread of its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TestCa.h"

namespace loginserver {

struct PathReply {
    int status = 200;
    std::string body;  // a login-server path answers it as it is when set
    std::optional<int> code =
        std::nullopt;                    // a login-server path: {"code": code, "errmsg": "scripted error"}
    std::chrono::milliseconds delay{0};  // before the answer
    bool silent = false;                 // never answer
};

struct SeenRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool chunked = false;
};

// A provider's credentials the login server accepts on "/login/third" and "/bind/third".
struct ProviderCredential {
    std::string plat;  // "google", "facebook", "ios" or "phone"
    std::string uid;
    std::string token;
};

// One login the server answered.
struct ServedLogin {
    std::string path;
    int code = 0;  // the reply's "code"; -1 when scripted or unanswered
    int64_t account = 0;
};

class LoginPeer {
  public:
    // "/detect"'s default: the probe is enabled for nobody.
    static constexpr std::string_view kDetectReply = R"({"data":"{\"Enable\":false,\"Weight\":0}"})";

    // Port 0 picks a free one.
    explicit LoginPeer(unsigned short port = 0);
    ~LoginPeer();

    // The reply file: {"/full_cfg": {"status": 200, "body": <JSON, or a text sent as it is>, "code": 7,
    // "delayMs": 0, "silent": false}, ..., "credentials": [{"third_plat", "third_uid", "third_token"}]};
    // every key optional. False, `error` saying why, for a file it cannot use.
    bool ApplyReplyFile(std::string_view json, std::string* error);
    void SetReply(const std::string& path, PathReply reply);
    void ClearReply(const std::string& path);
    void AddCredential(ProviderCredential credential);
    // Told each SMS code it makes (phone, code), on the server's thread.
    void SetSmsObserver(std::function<void(const std::string&, const std::string&)> observer);
    // The last code sent to the phone; "" for none.
    std::string SmsCode(const std::string& phone) const;
    std::vector<ServedLogin> Logins() const;

    unsigned short Port() const;
    // "https://127.0.0.1:<port>".
    std::string BaseUrl() const;
    const testsupport::Authority& Authority() const { return authority_; }
    std::vector<SeenRequest> Requests() const;

  private:
    testsupport::HttpReply Answer(const testsupport::HttpExchange& exchange);
    // The login server's own answer; under mutex_.
    std::string LoginAnswer(const std::string& path, const std::string& body, ServedLogin& served,
                            std::optional<std::pair<std::string, std::string>>& sms);
    std::string Issue(int64_t account, ServedLogin& served, const char* plat);
    int64_t AccountOf(const std::string& key);

    testsupport::Authority authority_;
    testsupport::ServerCert cert_;
    mutable std::mutex mutex_;
    std::map<std::string, PathReply> replies_;     // guarded by mutex_
    std::vector<SeenRequest> seen_;                // guarded by mutex_
    std::vector<ProviderCredential> credentials_;  // guarded by mutex_
    std::map<std::string, int64_t> tokens_;        // issued token to account; guarded by mutex_
    std::map<std::string, int64_t> accounts_;      // device or provider id to account; mutex_
    std::map<std::string, std::string> smsCodes_;  // guarded by mutex_
    std::vector<ServedLogin> logins_;              // guarded by mutex_
    std::function<void(const std::string&, const std::string&)> smsObserver_;  // guarded by mutex_
    std::unique_ptr<testsupport::LocalHttpServer> server_;                     // last: stopped first
};

}  // namespace loginserver
