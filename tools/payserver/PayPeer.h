#pragma once
// The local pay server on loopback: "/reward_order" answers the unrewarded orders of its reply file, and
// "/client_check_payment/fake", "/client_check_payment/google_play", "/client_check_payment/ios" and
// "/client_check_payment/qqgame" the stores' receipt checks, and "/prepay/qqgame" the game lobby's pre-order
// ({"err_no", "pay_url"}), each body checked for its keys, their order and their JSON types (a wrong body is
// answered as wrong order arguments). Per order a scripted code (0, 1, 2, 3 or 9, default 0), a delay or
// silence. A Google check's reply echoes its purchase token as "third_receipt" only when the server knows the
// token (else ""); the App Store's echoes the transaction id. The fake check answers only when allowed (else
// HTTP 403).
// HTTPS with a throw-away CA of its own; every request recorded. One thread of its own.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TestCa.h"

namespace payserver {

struct OrderInfo {
    std::string orderId;
    std::string storeId;
};

// How the server answers the check of one order (or the order query).
struct Scripted {
    int code = 0;
    int status = 200;
    std::chrono::milliseconds delay{0};
    bool silent = false;
    std::string body;  // when set, answered as it stands instead of the reply the code makes
};

struct SeenRequest {
    std::string target;
    std::string body;
    std::string orderId;  // of a receipt check; "" otherwise
    int code = -1;        // the "code" or "err_no" answered; -1 when not answered with one
};

class PayPeer {
  public:
    // Port 0 picks a free one.
    explicit PayPeer(bool allowFake, unsigned short port = 0);
    ~PayPeer();

    // {"orders": [{"order_id", "store_id"}], "checks": {"ORDER": {"code", "status", "delayMs", "silent"}},
    // "prepays": {"ORDER": {the same, "code" any integer}},
    // "/reward_order": {"code", "status", "delayMs", "silent"}, "googleTokens": [tokens]}; every key
    // optional. False, `error` saying
    // why, for a file it cannot use.
    bool ApplyReplyFile(std::string_view json, std::string* error);
    void SetOrders(std::vector<OrderInfo> orders);
    void SetCheck(const std::string& orderId, Scripted scripted);
    void SetRewardOrderReply(Scripted scripted);
    // The lobby pre-order of one order: its "err_no" any integer (0 gives a "pay_url").
    void SetPrepay(const std::string& orderId, Scripted scripted);
    // A Google purchase token the server knows, so that its check's reply names it.
    void AddGoogleToken(const std::string& token);

    unsigned short Port() const;
    std::string BaseUrl() const;  // "https://127.0.0.1:<port>"
    const testsupport::Authority& Authority() const { return authority_; }
    std::vector<SeenRequest> Requests() const;

    // What is wrong with a body of that path: "" when its keys, their order and their types are right.
    static std::string CheckBody(std::string_view path, std::string_view body);

  private:
    testsupport::HttpReply Answer(const testsupport::HttpExchange& exchange);

    const bool allowFake_;
    testsupport::Authority authority_;
    testsupport::ServerCert cert_;
    mutable std::mutex mutex_;
    std::vector<OrderInfo> orders_;                         // guarded by mutex_
    std::map<std::string, Scripted> checks_;                // guarded by mutex_
    std::map<std::string, Scripted> prepays_;               // guarded by mutex_
    Scripted rewardOrder_;                                  // guarded by mutex_
    std::set<std::string> googleTokens_;                    // guarded by mutex_
    std::vector<SeenRequest> seen_;                         // guarded by mutex_
    std::unique_ptr<testsupport::LocalHttpServer> server_;  // last: stopped first
};

}  // namespace payserver
