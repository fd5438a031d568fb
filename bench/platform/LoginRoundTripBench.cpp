// Guest logins against the local login server on loopback (verified TLS), one after the other: the client's
// path (WLogin::Login(Guest): the sections built from the device facts and the log client, the chunked POST
// through the engine's web worker, the reply read, the token, device id and account saved to the
// preferences file, the listener told, frames run until then) against a bare libcurl POST of the same body
// to the same server. The log client's extend data has 0, 100 or 1 000 keys, which the body carries.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Ratio.h"
#include "engine/content/Application.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/native/NativeBridge.h"
#include "engine/web/HttpSettings.h"
#include "engine/web/WebRequestWorker.h"
#include "net/log/WLogClient.h"
#include "platform/login/WLogin.h"
#include "platform/sdk/Wsdk.h"
#include "platform/standin/SdkStandIn.h"
#include "tools/loginserver/LoginPeer.h"

namespace {

using QV::NativeCore::LoginType;
using QV::NativeCore::WLogin;
using QV::NativeCore::WLoginResult;

constexpr int kLogins = 50;

class Heard : public QV::NativeCore::IWLoginListener {
  public:
    void LoginComplete(LoginType, WLoginResult result, const std::string&) override {
        done = true;
        ok = ok && result == WLoginResult::Success;
    }
    void LogoutComplete(LoginType, WLoginResult, const std::string&) override {}
    void BindComplete(WLoginResult, const std::string&) override {}
    bool done = false;
    bool ok = true;
};

struct Client {
    std::filesystem::path folder;
    loginserver::LoginPeer peer;
    std::string caFile;
    engine::Player player;
    std::unique_ptr<standin::SdkStandIn> standIn;
    std::unique_ptr<QV::Log::WLogClient> log;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();

    Client() {
        engine::Log::SetConsoleEnabled(false);
        folder = std::filesystem::temp_directory_path() / ("qv-loginbench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "data");
        caFile = (folder / "ca.pem").string();
        std::ofstream(caFile) << peer.Authority().certPem;
        engine::HttpSettings::Set({caFile});
        engine::PackageSettings settings;
        settings.identifier = "com.qv.bench";
        settings.version = "1.0.0";
        engine::Application::Configure(folder, folder / "data", settings);
        engine::Prefs::Open(folder / "data" / "prefs.json");
        engine::NativeBridge::AttachCurrentThread();
        standIn = std::make_unique<standin::SdkStandIn>();
        standIn->Install();
        standIn->SetDeviceFact("getShuMeiVelvaneID", std::string("2f00d-bench"));
        log = std::make_unique<QV::Log::WLogClient>(
            QV::Log::WLogClient::Options{folder / "QVLog.db", std::chrono::milliseconds(100000)});
        log->Initialization();
        QV::NativeCore::Wsdk::VerifyEnv();
        WLogin::Initialize(peer.BaseUrl(), {});
        WLogin::SetWLoginListener(heard);
    }
    ~Client() {
        WLogin::Reset();
        QV::NativeCore::Wsdk::Release();
        log->Dispose();
        standIn.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void SetExtendKeys(int keys) {
        std::string json = "{";
        for (int i = 0; i < keys; ++i)
            json += (i ? ",\"" : "\"") + std::string("key") + std::to_string(i) + "\":\"v\"";
        json += "}";
        log->UpdateExtendJson(json);
    }

    bool Login() {
        heard->done = false;
        WLogin::Login(LoginType::Guest);
        const std::shared_ptr<engine::WebRequestWorker> worker = engine::WebRequestWorker::Of(player);
        while (!heard->done) {
            worker->WaitForFinished(std::chrono::milliseconds(100));
            player.RunFrame(1.0 / 30.0);
        }
        return heard->ok;
    }
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

size_t Feed(char* buffer, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::pair<const std::string*, size_t>*>(user);
    const size_t n = std::min(size * count, body->first->size() - body->second);
    std::copy_n(body->first->data() + body->second, n, buffer);
    body->second += n;
    return n;
}

// The reference: one easy handle posting the client's body, chunked, request after request.
class CurlPosts {
  public:
    CurlPosts(const Client& client, std::string body) : body_(std::move(body)) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        curl_ = curl_easy_init();
        url_ = client.peer.BaseUrl() + "/login/visitor";
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_CAINFO, client.caFile.c_str());
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &Feed);
        curl_easy_setopt(curl_, CURLOPT_READDATA, &cursor_);
        headers_ = curl_slist_append(headers_, "Content-Type: application/json;charset=utf-8");
        headers_ = curl_slist_append(headers_, "Transfer-Encoding: chunked");
        headers_ = curl_slist_append(headers_, "Expect:");  // as the engine's worker: no 100-continue wait
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
    }
    ~CurlPosts() {
        curl_easy_cleanup(curl_);
        curl_slist_free_all(headers_);
    }
    CurlPosts(const CurlPosts&) = delete;
    CurlPosts& operator=(const CurlPosts&) = delete;

    bool Post() {
        reply_.clear();
        cursor_ = {&body_, 0};
        long status = 0;
        const bool sent = curl_easy_perform(curl_) == CURLE_OK;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return sent && status == 200 && reply_.find("\"qv_token\"") != std::string::npos;
    }

  private:
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string url_;
    std::string body_;
    std::pair<const std::string*, size_t> cursor_{&body_, 0};
    std::string reply_;
};

Client& TheClient() {
    static auto* client = [] {
        auto* made = new Client();  // kept to the end: the frame loop and the peer outlive the rows
        // Its folder is not: files still open by the log thread go with it.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(TheClient().folder, ec);
        });
        return made;
    }();
    return *client;
}

void BM_GuestLogin_WLogin(benchmark::State& state) {
    Client& client = TheClient();
    client.SetExtendKeys(static_cast<int>(state.range(0)));
    bool ok = client.Login();  // warms the connection and gives the body the reference sends
    CurlPosts curl(client, client.peer.Requests().back().body);
    ok = curl.Post() && ok;
    bench::TimeAgainst(
        state,
        [&] {
            for (int i = 0; i < kLogins; ++i) ok = client.Login() && ok;
        },
        [&] {
            for (int i = 0; i < kLogins; ++i) ok = curl.Post() && ok;
        });
    if (!ok) state.SkipWithError("a login failed");
    state.counters["body_bytes"] = static_cast<double>(client.peer.Requests().back().body.size());
    state.SetItemsProcessed(state.iterations() * kLogins);
}

BENCHMARK(BM_GuestLogin_WLogin)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
