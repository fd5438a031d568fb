#include "tools/loginserver/LoginPeer.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <thread>
#include <utility>

namespace loginserver {

namespace {

const char* const kPaths[] = {"/full_cfg", "/role_server_list", "/get_notice", "/detect"};

std::string PathOf(const std::string& target) {
    return target.substr(0, target.find('?'));
}

}  // namespace

LoginPeer::LoginPeer(unsigned short port)
    : authority_(testsupport::MakeAuthority("qv throw-away login centre CA")),
      cert_(testsupport::IssueServerCert(authority_, {"localhost"}, {"127.0.0.1"})) {
    replies_["/detect"] = PathReply{200, std::string(kDetectReply)};
    server_ = std::make_unique<testsupport::LocalHttpServer>(
        [this](const testsupport::HttpExchange& e) { return Answer(e); }, &cert_, port);
}

LoginPeer::~LoginPeer() {
    server_.reset();  // joins the thread before the tables go
}

bool LoginPeer::ApplyReplyFile(std::string_view json, std::string* error) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        *error = "the reply file is not a JSON object";
        return false;
    }
    std::map<std::string, PathReply> next;
    for (const auto& member : doc.GetObject()) {
        const std::string path = member.name.GetString();
        bool known = false;
        for (const char* p : kPaths) known = known || path == p;
        if (!known || !member.value.IsObject()) {
            *error = "unknown path or no object: " + path;
            return false;
        }
        PathReply reply;
        const auto& v = member.value;
        if (v.HasMember("status")) {
            if (!v["status"].IsInt() || v["status"].GetInt() < 100 || v["status"].GetInt() > 599) {
                *error = path + ": status is 100 to 599";
                return false;
            }
            reply.status = v["status"].GetInt();
        }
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
        if (v.HasMember("delayMs")) {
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
    for (auto& [path, reply] : next) replies_[path] = std::move(reply);
    return true;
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

testsupport::HttpReply LoginPeer::Answer(const testsupport::HttpExchange& exchange) {
    PathReply reply{404, "not here"};
    {
        std::lock_guard lock(mutex_);
        seen_.push_back({exchange.method, exchange.target, exchange.headers, exchange.body});
        if (auto it = replies_.find(PathOf(exchange.target)); it != replies_.end()) reply = it->second;
    }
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
