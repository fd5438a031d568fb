/*
 * Plays a login centre over local HTTPS for tests, with scripted replies per path and a small
 * working login service behind them. Each request enters through Answer on the server's thread, is
 * recorded, and gets a scripted reply, a built-in login answer or a 404. The built-in logins share
 * tables of accounts, tokens, SMS codes and provider credentials, so a token or code from one
 * request can be used in a later one. mutex_ guards these tables and the records, because tests
 * read and change them while the server runs.
 */
#include "tools/loginserver/LoginPeer.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>
#include <thread>
#include <utility>

namespace loginserver {

namespace {

// The paths a reply file may name; ApplyReplyFile refuses others. The login paths below must also
// be listed here, or a file could not script them.
const char* const kPaths[] = {"/full_cfg",    "/role_server_list", "/get_notice",
                              "/detect",      "/login/visitor",    "/login/fast",
                              "/login/third", "/login/sms",        "/bind/third"};
const char* const kLoginPaths[] = {"/login/visitor", "/login/fast", "/login/third", "/login/sms",
                                   "/bind/third"};

bool IsLoginPath(const std::string& path) {
    for (const char* p : kLoginPaths)
        if (path == p) return true;
    return false;
}

// Gives two characters per byte, high half first: 0xa7 becomes "a7", and 16 bytes make 32
// characters.
std::string RandomHex(size_t bytes) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned>(random() & 0xff);
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// The result lies between 100000 and 900099999.
int64_t RandomAccount() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return static_cast<int64_t>(100000 + random() % 900000000);
}

// A missing member, a value that is not a string and a non-object all give an empty string, so
// callers need just one check for "not given".
std::string Text(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return {};
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsString() ? it->value.GetString() : std::string();
}

// Also used for success without a login: code 0 with an empty message answers an SMS code request.
std::string ErrorBody(int code, const std::string& message) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("code");
    w.Int(code);
    w.Key("errmsg");
    w.String(message.c_str());
    w.EndObject();
    return buffer.GetString();
}

// Without a '?' find returns npos and the whole target is kept; "/detect?x=1" becomes "/detect".
std::string PathOf(const std::string& target) {
    return target.substr(0, target.find('?'));
}

}  // namespace

// cert_ is issued from authority_, and members are initialised in declaration order, so authority_
// has to be declared first.
LoginPeer::LoginPeer(unsigned short port)
    : authority_(testsupport::MakeAuthority("qv throw-away login centre CA")),
      cert_(testsupport::IssueServerCert(authority_, {"localhost"}, {"127.0.0.1"})) {
    // This must come before the server is created: requests may arrive as soon as it exists, and
    // the table is filled here without the lock.
    replies_["/detect"] = PathReply{200, std::string(kDetectReply)};
    server_ = std::make_unique<testsupport::LocalHttpServer>(
        [this](const testsupport::HttpExchange& e) { return Answer(e); }, &cert_, port);
}

LoginPeer::~LoginPeer() {
    server_.reset();  // joins the thread before the tables go
}

// Everything is parsed into local tables first and moved into the shared ones at the end. A file
// with an error anywhere therefore changes nothing, and the lock is not held while parsing.
bool LoginPeer::ApplyReplyFile(std::string_view json, std::string* error) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        *error = "the reply file is not a JSON object";
        return false;
    }
    std::map<std::string, PathReply> next;
    std::vector<ProviderCredential> credentials;
    for (const auto& member : doc.GetObject()) {
        const std::string path = member.name.GetString();
        if (path == "credentials") {
            if (!member.value.IsArray()) {
                *error = "credentials: a list of objects";
                return false;
            }
            for (const auto& item : member.value.GetArray()) {
                ProviderCredential c{Text(item, "third_plat"), Text(item, "third_uid"),
                                     Text(item, "third_token")};
                if (c.plat.empty() || c.uid.empty() || c.token.empty()) {
                    *error = "credentials: each has third_plat, third_uid and third_token";
                    return false;
                }
                credentials.push_back(std::move(c));
            }
            continue;
        }
        bool known = false;
        for (const char* p : kPaths) known = known || path == p;
        if (!known || !member.value.IsObject()) {
            *error = "unknown path or no object: " + path;
            return false;
        }
        // Members left out keep the defaults of PathReply. The finished reply replaces the earlier
        // one for its path as a whole, so old settings are not merged in.
        PathReply reply;
        const auto& v = member.value;
        if (v.HasMember("status")) {
            if (!v["status"].IsInt() || v["status"].GetInt() < 100 || v["status"].GetInt() > 599) {
                *error = path + ": status is 100 to 599";
                return false;
            }
            reply.status = v["status"].GetInt();
        }
        // A string body is sent as it stands, which allows text that is not JSON. Any other value
        // is written out as compact JSON.
        if (v.HasMember("body")) {
            if (v["body"].IsString()) {
                reply.body = v["body"].GetString();
            } else {
                rapidjson::StringBuffer buffer;
                rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                v["body"].Accept(writer);
                reply.body.assign(buffer.GetString(), buffer.GetSize());
            }
        }
        if (v.HasMember("code")) {
            // Answer looks at the code only for login paths, so it is refused elsewhere rather
            // than silently ignored.
            if (!v["code"].IsInt() || !IsLoginPath(path)) {
                *error = path + ": code is a number, for login-server paths";
                return false;
            }
            reply.code = v["code"].GetInt();
        }
        if (v.HasMember("delayMs")) {
            // IsUint also turns away negative numbers and fractions.
            if (!v["delayMs"].IsUint() || v["delayMs"].GetUint() > 60000) {
                *error = path + ": delayMs is 0 to 60000";
                return false;
            }
            reply.delay = std::chrono::milliseconds(v["delayMs"].GetUint());
        }
        if (v.HasMember("silent")) {
            if (!v["silent"].IsBool()) {
                *error = path + ": silent is true or false";
                return false;
            }
            reply.silent = v["silent"].GetBool();
        }
        next[path] = std::move(reply);
    }
    std::lock_guard lock(mutex_);
    // Paths the file does not name keep their replies, and credentials are added to those already
    // known.
    for (auto& [path, reply] : next) replies_[path] = std::move(reply);
    for (auto& c : credentials) credentials_.push_back(std::move(c));
    return true;
}

// A login path then falls back to the built-in login for POST requests; other paths answer 404,
// "/detect" included.
void LoginPeer::ClearReply(const std::string& path) {
    std::lock_guard lock(mutex_);
    replies_.erase(path);
}

void LoginPeer::AddCredential(ProviderCredential credential) {
    std::lock_guard lock(mutex_);
    credentials_.push_back(std::move(credential));
}

// The observer runs on the server's thread. Answer copies it under the lock for each login
// request, so a new one takes effect from the next such request.
void LoginPeer::SetSmsObserver(std::function<void(const std::string&, const std::string&)> observer) {
    std::lock_guard lock(mutex_);
    smsObserver_ = std::move(observer);
}

// Empty when no code was requested for the phone, or when it has already been used to log in.
std::string LoginPeer::SmsCode(const std::string& phone) const {
    std::lock_guard lock(mutex_);
    auto it = smsCodes_.find(phone);
    return it == smsCodes_.end() ? std::string() : it->second;
}

std::vector<ServedLogin> LoginPeer::Logins() const {
    std::lock_guard lock(mutex_);
    return logins_;
}

// Call with mutex_ held. The first use of a key draws an account and later uses return the same
// one, so a returning device or phone keeps its account.
int64_t LoginPeer::AccountOf(const std::string& key) {
    auto [it, added] = accounts_.emplace(key, 0);
    if (added) it->second = RandomAccount();
    return it->second;
}

std::string LoginPeer::Issue(int64_t account, ServedLogin& served, const char* plat) {
    const std::string token = "tk-" + RandomHex(16);
    // Recorded so that "/login/fast" and "/bind/third" can find the account again. Earlier tokens
    // of the account stay valid.
    tokens_[token] = account;
    served.account = account;
    served.code = 0;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("code");
    w.Int(0);
    w.Key("errmsg");
    w.String("");
    w.Key("qv_token");
    w.String(token.c_str());
    w.Key("sm_id");
    w.String(("2" + RandomHex(8)).c_str());
    w.Key("qv_account");
    w.Int64(account);
    if (plat != nullptr) {
        w.Key("third_plat");
        w.String(plat);
    }
    w.EndObject();
    return buffer.GetString();
}

// Call with mutex_ held, as Answer does. The outcome goes into served for the login record, and a
// fresh SMS code goes out through sms so that the observer can be told after the lock is released.
std::string LoginPeer::LoginAnswer(const std::string& path, const std::string& body, ServedLogin& served,
                                   std::optional<std::pair<std::string, std::string>>& sms) {
    rapidjson::Document doc;
    doc.Parse(body.data(), body.size());
    auto refuse = [&](int code, const char* message) {
        served.code = code;
        return ErrorBody(code, message);
    };
    if (doc.HasParseError() || !doc.IsObject()) return refuse(2, "body is no JSON object");
    // Every login request carries both sections as objects.
    if (path != "/bind/third" && (!doc.HasMember("client") || !doc["client"].IsObject() ||
                                  !doc.HasMember("game") || !doc["game"].IsObject()))
        return refuse(2, "client and game are required");
    // Returns a pointer into credentials_, valid only while the lock keeps that vector unchanged.
    // All three fields must match.
    auto credential = [&]() -> const ProviderCredential* {
        const std::string plat = Text(doc, "third_plat"), uid = Text(doc, "third_uid");
        const std::string token = Text(doc, "third_token");
        for (const auto& c : credentials_)
            if (c.plat == plat && c.uid == uid && c.token == token) return &c;
        return nullptr;
    };
    if (path == "/login/visitor") {
        const std::string qvid = Text(doc, "qvid");
        if (qvid.empty()) return refuse(3, "qvid is required");
        // The "device:" and "phone:" prefixes keep the two kinds of key apart in the one accounts
        // table.
        return Issue(AccountOf("device:" + qvid), served, nullptr);
    }
    if (path == "/login/fast") {
        // A request without a token looks up the empty string, which is never found because issued
        // tokens start with "tk-".
        auto it = tokens_.find(Text(doc, "qv_token"));
        if (it == tokens_.end()) return refuse(5, "unknown token");
        return Issue(it->second, served, nullptr);
    }
    if (path == "/login/third") {
        const ProviderCredential* c = credential();
        if (c == nullptr) return refuse(6, "provider credentials refused");
        return Issue(AccountOf(c->plat + ":" + c->uid), served, nullptr);
    }
    if (path == "/login/sms") {
        const std::string step = Text(doc, "step"), phone = Text(doc, "phone");
        if (phone.size() != 11) return refuse(3, "invalid phone");
        if (step == "verify") {
            // The code always has six digits: an account of 1234567 leaves 334567 after the
            // remainder and gives 434567. A second request for the same phone replaces the first
            // code.
            std::string code = std::to_string(100000 + RandomAccount() % 900000);
            smsCodes_[phone] = code;
            sms.emplace(phone, code);
            served.code = 0;
            return ErrorBody(0, "");
        }
        auto it = smsCodes_.find(phone);
        // A wrong code does not erase the stored one, so the client can try again.
        if (step != "login" || it == smsCodes_.end() || it->second != Text(doc, "verifycode"))
            return refuse(4, "wrong verify code");
        // A code works for one login only.
        smsCodes_.erase(it);
        return Issue(AccountOf("phone:" + phone), served, nullptr);
    }
    // "/bind/third": the guest's own token and a provider's credentials.
    auto it = tokens_.find(Text(doc, "qv_token"));
    if (it == tokens_.end()) return refuse(5, "unknown token");
    const ProviderCredential* c = credential();
    if (c == nullptr) return refuse(6, "provider credentials refused");
    // Points the provider's identity at the guest's account, replacing any account it had. If the
    // guest has 123456, a later "/login/third" with these credentials also returns 123456.
    accounts_[c->plat + ":" + c->uid] = it->second;
    return Issue(it->second, served, c->plat.c_str());
}

void LoginPeer::SetReply(const std::string& path, PathReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

unsigned short LoginPeer::Port() const {
    return server_->Port();
}

std::string LoginPeer::BaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(Port());
}

std::vector<SeenRequest> LoginPeer::Requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

// Decides the reply under the lock, then calls the observer and waits without it, so other threads
// can use this object during a long delay.
testsupport::HttpReply LoginPeer::Answer(const testsupport::HttpExchange& exchange) {
    PathReply reply{404, "not here"};
    std::optional<std::pair<std::string, std::string>> sms;
    std::function<void(const std::string&, const std::string&)> observer;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the path is looked up, so requests that end in a 404 are listed as well.
        seen_.push_back(
            {exchange.method, exchange.target, exchange.headers, exchange.body, exchange.chunked});
        const std::string path = PathOf(exchange.target);
        auto it = replies_.find(path);
        // Other methods on a login path get a scripted reply or the 404, and leave no login
        // record.
        if (IsLoginPath(path) && exchange.method == "POST") {
            ServedLogin served{path, -1, 0};
            reply = it != replies_.end() ? it->second : PathReply{};
            // The built-in login runs only when the script leaves the reply open. An entry with
            // just a delay gives a slow but real login, while one with a body, another status or
            // silent replaces it and creates no token.
            if (reply.status == 200 && reply.body.empty() && !reply.silent) {
                if (reply.code) {
                    reply.body = ErrorBody(*reply.code, "scripted error");
                } else {
                    reply.body = LoginAnswer(path, exchange.body, served, sms);
                }
            }
            // Scripted replies are recorded too; served then keeps its starting values, since only
            // LoginAnswer fills it in.
            logins_.push_back(served);
            observer = smsObserver_;
        } else if (it != replies_.end()) {
            reply = it->second;
        }
    }
    // Called before the delay and before the reply goes out, so a test has the code by the time
    // the client gets its answer. With the lock released, the observer may call back into this
    // object.
    if (sms && observer) observer(sms->first, sms->second);
    // The server's one thread waits: this peer answers one client.
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    testsupport::HttpReply out;
    out.status = reply.status;
    out.body = reply.body;
    out.silent = reply.silent;
    out.headers = {{"Content-Type", "application/json"}};
    return out;
}

}  // namespace loginserver
