/*
 * Answers pay requests from scripted tables and records each one. The server's thread hands a
 * request to Answer, which has CheckBody compare the body with the key table of its path, then
 * builds the JSON reply under the mutex from the orders, codes and tokens that the setters or
 * ApplyReplyFile stored. A wrong body turns the answered code into 1 whatever the script says,
 * while the scripted status, delay and silence still apply. Scripts may be changed while the
 * server runs; a change counts from the next request that takes the lock.
 */
#include "tools/payserver/PayPeer.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <thread>
#include <utility>

namespace payserver {

namespace {

// Also the key under which a reply file scripts the order query.
constexpr const char* kRewardOrder = "/reward_order";
constexpr const char* kFakeCheck = "/client_check_payment/fake";
constexpr const char* kGoogleCheck = "/client_check_payment/google_play";
constexpr const char* kIosCheck = "/client_check_payment/ios";
constexpr const char* kQQGameCheck = "/client_check_payment/qqgame";
constexpr const char* kQQGamePrepay = "/prepay/qqgame";

enum class Kind { String, Number, Bool };

// One expected member of a body. The position in a table matters as well, because CheckKeys
// compares the body with it index by index.
struct Key {
    const char* name;
    Kind kind;
};

const Key kRewardKeys[] = {{"package", Kind::String}, {"account", Kind::String}, {"uid", Kind::String}};
// Differs from the App Store's table in one place: the tenth key is "pay_result" here and
// "receipt_data" there.
const Key kFakeKeys[] = {
    {"order_id", Kind::String},   {"package", Kind::String},    {"plat", Kind::String},
    {"store_id", Kind::String},   {"account", Kind::String},    {"uid", Kind::Number},
    {"sid", Kind::String},        {"device_id", Kind::String},  {"third_receipt", Kind::String},
    {"pay_result", Kind::String}, {"order_create", Kind::Bool}, {"pay_type", Kind::String},
    {"pay_price", Kind::String}};
// Google's "uid" is decimal text, the App Store's a number; only Google names a currency.
const Key kGoogleKeys[] = {
    {"order_id", Kind::String},      {"currency", Kind::String},   {"package", Kind::String},
    {"plat", Kind::String},          {"store_id", Kind::String},   {"account", Kind::String},
    {"uid", Kind::String},           {"sid", Kind::String},        {"device_id", Kind::String},
    {"third_receipt", Kind::String}, {"order_create", Kind::Bool}, {"pay_type", Kind::String},
    {"pay_price", Kind::String}};
const Key kIosKeys[] = {
    {"order_id", Kind::String},     {"package", Kind::String},    {"plat", Kind::String},
    {"store_id", Kind::String},     {"account", Kind::String},    {"uid", Kind::Number},
    {"sid", Kind::String},          {"device_id", Kind::String},  {"third_receipt", Kind::String},
    {"receipt_data", Kind::String}, {"order_create", Kind::Bool}, {"pay_type", Kind::String},
    {"pay_price", Kind::String}};

// The lobby store's check: the App Store's keys with every id as text.
const Key kQQGameKeys[] = {
    {"order_id", Kind::String},     {"package", Kind::String},    {"plat", Kind::String},
    {"store_id", Kind::String},     {"account", Kind::String},    {"uid", Kind::String},
    {"sid", Kind::String},          {"device_id", Kind::String},  {"third_receipt", Kind::String},
    {"receipt_data", Kind::String}, {"order_create", Kind::Bool}, {"pay_type", Kind::String},
    {"pay_price", Kind::String}};
// The account is named "account_id" here, not "account" as in the other tables, and "order_id"
// comes second.
const Key kPrepayKeys[] = {
    {"package", Kind::String},      {"order_id", Kind::String},     {"account_id", Kind::String},
    {"third_token", Kind::String},  {"pf", Kind::String},           {"pfkey", Kind::String},
    {"product_name", Kind::String}, {"product_desc", Kind::String}, {"sand_box", Kind::Bool}};

// Names the paths that share the last branch of Answer. A path added here also needs its table in
// CheckBody, or its requests are answered as wrong with "unknown path".
bool IsCheck(std::string_view path) {
    return path == kFakeCheck || path == kGoogleCheck || path == kIosCheck || path == kQQGameCheck;
}

template <size_t N>
std::string CheckKeys(const rapidjson::Value& body, const Key (&keys)[N]) {
    // Comparing the counts first keeps keys[i++] inside the table. RapidJSON keeps repeated names
    // as separate members, so a duplicate shows up as a wrong count or a wrong name.
    if (body.MemberCount() != N) return "expected " + std::to_string(N) + " keys";
    size_t i = 0;
    for (const auto& member : body.GetObject()) {
        const Key& key = keys[i++];
        // i has already moved on, so the message counts from 1: a reward body with package, uid,
        // account gives "key 2 is uid, not account".
        if (std::string_view(member.name.GetString()) != key.name)
            return "key " + std::to_string(i) + " is " + member.name.GetString() + ", not " + key.name;
        // IsInt64 refuses a number written with a fraction, such as 5.0, and one too large for 64
        // signed bits.
        const bool right = key.kind == Kind::String   ? member.value.IsString()
                           : key.kind == Kind::Number ? member.value.IsInt64()
                                                      : member.value.IsBool();
        if (!right) return std::string("key ") + key.name + " has another type";
    }
    return {};
}

std::string Write(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// anyCode: a lobby pre-order's "err_no" may be any integer.
bool ReadScripted(const rapidjson::Value& v, Scripted& out, std::string* error, const std::string& where,
                  bool anyCode = false) {
    // Keys that are absent leave the caller's defaults in place, so {"delayMs": 500} means code 0
    // and status 200 after half a second. On failure out may be partly filled, and the callers
    // drop it. A replacement body is not read from the file; it can come from the setters.
    if (!v.IsObject()) {
        *error = where + ": no object";
        return false;
    }
    if (v.HasMember("code")) {
        const auto& c = v["code"];
        // The type is tested before GetInt, which asserts on other types. Code 4 is refused for a
        // receipt check but accepted under "prepays", where anyCode is set.
        if (!c.IsInt() || (!anyCode && c.GetInt() != 0 && c.GetInt() != 1 && c.GetInt() != 2 &&
                           c.GetInt() != 3 && c.GetInt() != 9)) {
            *error = where + (anyCode ? ": code is an integer" : ": code is 0, 1, 2, 3 or 9");
            return false;
        }
        out.code = c.GetInt();
    }
    if (v.HasMember("status")) {
        if (!v["status"].IsInt() || v["status"].GetInt() < 100 || v["status"].GetInt() > 599) {
            *error = where + ": status is 100 to 599";
            return false;
        }
        out.status = v["status"].GetInt();
    }
    if (v.HasMember("delayMs")) {
        // IsUint turns away negative numbers, so the upper bound is the one range test needed.
        if (!v["delayMs"].IsUint() || v["delayMs"].GetUint() > 60000) {
            *error = where + ": delayMs is 0 to 60000";
            return false;
        }
        out.delay = std::chrono::milliseconds(v["delayMs"].GetUint());
    }
    if (v.HasMember("silent")) {
        if (!v["silent"].IsBool()) {
            *error = where + ": silent is true or false";
            return false;
        }
        out.silent = v["silent"].GetBool();
    }
    return true;
}

}  // namespace

PayPeer::PayPeer(bool allowFake, unsigned short port)
    : allowFake_(allowFake),
      authority_(testsupport::MakeAuthority("qv throw-away pay server CA")),
      cert_(testsupport::IssueServerCert(authority_, {"localhost"}, {"127.0.0.1"})) {
    // Created last, in the body, because requests may arrive as soon as it listens and Answer uses
    // the tables, the mutex and allowFake_. It is given the address of cert_, a member that is
    // destroyed after the server.
    server_ = std::make_unique<testsupport::LocalHttpServer>(
        [this](const testsupport::HttpExchange& e) { return Answer(e); }, &cert_, port);
}

PayPeer::~PayPeer() {
    server_.reset();  // joins the thread before the tables go
}

// Changes nothing unless the whole file is usable: entries are gathered in locals and moved into
// the members at the end. error must not be null, since each failure writes to it.
bool PayPeer::ApplyReplyFile(std::string_view json, std::string* error) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        *error = "the reply file is not a JSON object";
        return false;
    }
    std::vector<OrderInfo> orders;
    std::map<std::string, Scripted> checks;
    std::map<std::string, Scripted> prepays;
    // Stays empty when the file has no such key, so that an earlier order query script is kept.
    std::optional<Scripted> reward;
    std::vector<std::string> tokens;
    for (const auto& member : doc.GetObject()) {
        const std::string name = member.name.GetString();
        const auto& v = member.value;
        if (name == "orders") {
            if (!v.IsArray()) {
                *error = "orders: a list";
                return false;
            }
            for (const auto& item : v.GetArray()) {
                if (!item.IsObject() || !item.HasMember("order_id") || !item["order_id"].IsString() ||
                    !item.HasMember("store_id") || !item["store_id"].IsString()) {
                    *error = "orders: each has order_id and store_id";
                    return false;
                }
                orders.push_back({item["order_id"].GetString(), item["store_id"].GetString()});
            }
        } else if (name == "checks") {
            if (!v.IsObject()) {
                *error = "checks: an object by order id";
                return false;
            }
            for (const auto& check : v.GetObject()) {
                // Starts from the defaults each time, so an entry replaces the earlier script of
                // that order as a whole and does not merge with it field by field.
                Scripted scripted;
                if (!ReadScripted(check.value, scripted, error,
                                  std::string("checks.") + check.name.GetString()))
                    return false;
                checks[check.name.GetString()] = scripted;
            }
        } else if (name == "prepays") {
            if (!v.IsObject()) {
                *error = "prepays: an object by order id";
                return false;
            }
            for (const auto& prepay : v.GetObject()) {
                Scripted scripted;
                // The final true is anyCode: a pre-order may be scripted with any integer.
                if (!ReadScripted(prepay.value, scripted, error,
                                  std::string("prepays.") + prepay.name.GetString(), true))
                    return false;
                prepays[prepay.name.GetString()] = scripted;
            }
        } else if (name == "googleTokens") {
            if (!v.IsArray()) {
                *error = "googleTokens: a list of texts";
                return false;
            }
            for (const auto& token : v.GetArray()) {
                if (!token.IsString()) {
                    *error = "googleTokens: a list of texts";
                    return false;
                }
                tokens.emplace_back(token.GetString());
            }
        } else if (name == kRewardOrder) {
            Scripted scripted;
            if (!ReadScripted(v, scripted, error, name)) return false;
            reward = scripted;
        } else {
            *error = "unknown key: " + name;
            return false;
        }
    }
    // One lock for all tables, so that a request sees either none or all of the file. Orders are
    // appended, unlike in SetOrders: applying the same file twice lists its orders twice, while
    // checks and pre-orders are overwritten by id and repeated tokens collapse in the set.
    std::lock_guard lock(mutex_);
    for (auto& o : orders) orders_.push_back(std::move(o));
    for (auto& [id, scripted] : checks) checks_[id] = scripted;
    for (auto& [id, scripted] : prepays) prepays_[id] = scripted;
    if (reward) rewardOrder_ = *reward;
    for (auto& token : tokens) googleTokens_.insert(std::move(token));
    return true;
}

void PayPeer::AddGoogleToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    googleTokens_.insert(token);
}

void PayPeer::SetOrders(std::vector<OrderInfo> orders) {
    std::lock_guard lock(mutex_);
    // Replaces the whole list; an empty one makes the order query answer with no orders.
    orders_ = std::move(orders);
}

void PayPeer::SetCheck(const std::string& orderId, Scripted scripted) {
    std::lock_guard lock(mutex_);
    checks_[orderId] = scripted;
}

void PayPeer::SetPrepay(const std::string& orderId, Scripted scripted) {
    std::lock_guard lock(mutex_);
    prepays_[orderId] = scripted;
}

void PayPeer::SetRewardOrderReply(Scripted scripted) {
    std::lock_guard lock(mutex_);
    rewardOrder_ = scripted;
}

unsigned short PayPeer::Port() const {
    // Needs no lock: server_ is set in the constructor and reset in the destructor.
    return server_->Port();
}

std::string PayPeer::BaseUrl() const {
    // The host is the IP address that the certificate was issued for, so a client that checks it
    // against the authority's certificate finds a match.
    return "https://127.0.0.1:" + std::to_string(Port());
}

std::vector<SeenRequest> PayPeer::Requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

// Reports the first mismatch it meets. It reads constants and its arguments, not the members, so
// Answer can call it before taking the lock. The JSON test comes first: an unreadable body on an
// unknown path is reported as no JSON object.
std::string PayPeer::CheckBody(std::string_view path, std::string_view body) {
    rapidjson::Document doc;
    doc.Parse(body.data(), body.size());
    if (doc.HasParseError() || !doc.IsObject()) return "the body is no JSON object";
    if (path == kRewardOrder) return CheckKeys(doc, kRewardKeys);
    if (path == kFakeCheck) return CheckKeys(doc, kFakeKeys);
    if (path == kGoogleCheck) return CheckKeys(doc, kGoogleKeys);
    if (path == kIosCheck) return CheckKeys(doc, kIosKeys);
    if (path == kQQGameCheck) return CheckKeys(doc, kQQGameKeys);
    if (path == kQQGamePrepay) return CheckKeys(doc, kPrepayKeys);
    return "unknown path";
}

// Runs on the server's thread. Method and path are judged first, then the fake check's permission,
// and the body last, so a malformed fake check is still answered 403 when such checks are off.
testsupport::HttpReply PayPeer::Answer(const testsupport::HttpExchange& exchange) {
    const std::string path = exchange.target.substr(0, exchange.target.find('?'));
    // The code of -1 remains for requests refused with 404 or 403.
    SeenRequest seen{exchange.target, exchange.body, "", -1};
    testsupport::HttpReply out;
    out.headers = {{"Content-Type", "application/json"}};
    // An order without a script is answered from these defaults: code 0, status 200, no delay.
    Scripted scripted;
    rapidjson::Document reply(rapidjson::kObjectType);
    auto& a = reply.GetAllocator();
    const std::string wrong = CheckBody(path, exchange.body);
    {
        // Held from the table lookups until the request is recorded, so that the reply and its
        // record come from the same state.
        std::lock_guard lock(mutex_);
        if (exchange.method != "POST" || (path != kRewardOrder && path != kQQGamePrepay && !IsCheck(path))) {
            out.status = 404;
            out.body = "not here";
        } else if (path == kFakeCheck && !allowFake_) {
            out.status = 403;
            out.body = "fake receipt checks are off";
        } else if (path == kRewardOrder) {
            scripted = rewardOrder_;
            // The body outranks the script: with code 2 scripted, a wrong body still gives 1.
            const int errNo = wrong.empty() ? (scripted.code == 0 ? 0 : scripted.code) : 1;
            reply.AddMember("err_no", errNo, a);
            // Counts all recorded requests, refused ones included: after two of them this is "3".
            // Passing the allocator copies the text, which is needed because the temporary string
            // is gone after this statement.
            reply.AddMember("req_id", rapidjson::Value(std::to_string(seen_.size() + 1).c_str(), a), a);
            rapidjson::Value orders(rapidjson::kArrayType);
            // On an error the "orders" key is still sent, with an empty list.
            if (errNo == 0) {
                for (const OrderInfo& o : orders_) {
                    rapidjson::Value order(rapidjson::kObjectType);
                    order.AddMember("order_id", rapidjson::Value(o.orderId.c_str(), a), a);
                    order.AddMember("store_id", rapidjson::Value(o.storeId.c_str(), a), a);
                    orders.PushBack(order, a);
                }
            }
            reply.AddMember("orders", orders, a);
            seen.code = errNo;
        } else if (path == kQQGamePrepay) {
            rapidjson::Document body;
            body.Parse(exchange.body.c_str());
            // Read separately from the key check, so a body that fails it can still be recorded
            // under its order and meet that order's status, delay or silence.
            if (body.IsObject() && body.HasMember("order_id") && body["order_id"].IsString())
                seen.orderId = body["order_id"].GetString();
            if (auto it = prepays_.find(seen.orderId); it != prepays_.end()) scripted = it->second;
            const int errNo = wrong.empty() ? scripted.code : 1;
            reply.AddMember("err_no", errNo, a);
            // For order "A7" the address ends in "A7"; with any code but 0 the key is present and
            // empty.
            const std::string payUrl = errNo == 0 ? "https://pay.qv.example/goods/" + seen.orderId : "";
            reply.AddMember("pay_url", rapidjson::Value(payUrl.c_str(), a), a);
            if (!wrong.empty()) reply.AddMember("errmsg", rapidjson::Value(wrong.c_str(), a), a);
            seen.code = errNo;
        } else {
            rapidjson::Document body;
            body.Parse(exchange.body.c_str());
            if (body.IsObject() && body.HasMember("order_id") && body["order_id"].IsString())
                seen.orderId = body["order_id"].GetString();
            std::string receipt;
            if (body.IsObject() && body.HasMember("third_receipt") && body["third_receipt"].IsString())
                receipt = body["third_receipt"].GetString();
            // Google's reply names the purchase token it verified: only one it knows.
            if (path == kGoogleCheck && googleTokens_.count(receipt) == 0) receipt.clear();
            if (auto it = checks_.find(seen.orderId); it != checks_.end()) scripted = it->second;
            const int code = wrong.empty() ? scripted.code : 1;
            reply.AddMember("code", code, a);
            // Three cases: what is wrong with the body, "scripted" for a code other than 0, or ""
            // for success.
            reply.AddMember(
                "errmsg", rapidjson::Value(wrong.empty() ? (code == 0 ? "" : "scripted") : wrong.c_str(), a),
                a);
            reply.AddMember("orderid", rapidjson::Value(seen.orderId.c_str(), a), a);
            // A fake check has its order id echoed here, not the receipt it sent.
            reply.AddMember("third_receipt",
                            rapidjson::Value((path == kFakeCheck ? seen.orderId : receipt).c_str(), a), a);
            seen.code = code;
        }
        // The refusals above have set 404 or 403 and skip this block.
        if (out.status == 200) {
            out.status = scripted.status;
            // A scripted body goes out as it stands, but the record keeps the code computed above,
            // which that body need not contain.
            out.body = scripted.body.empty() ? Write(reply) : scripted.body;
            out.silent = scripted.silent;
            // Nothing reaches the client, so the record must not claim a code.
            if (scripted.silent) seen.code = -1;
        }
        // Recorded before the delay, so Requests() shows the request while its client is still
        // waiting.
        seen_.push_back(seen);
    }
    // The server's one thread waits: this peer answers one client.
    if (scripted.delay.count() > 0) std::this_thread::sleep_for(scripted.delay);
    return out;
}

}  // namespace payserver
