// 1 000 small HTTPS GETs to the local log service, one after the other: through QVUtility::Http and the
// adapter, with each completion delivered on a pumped main-thread queue, against a plain libcurl easy-handle
// loop. Both trust the same throw-away CA and keep their connection alive. The first row times both and
// prints the ratio.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Ratio.h"
#include "engine/web/HttpSettings.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/util/QVUtilityHttp.h"
#include "net/http/HttpPackageHelper.h"
#include "tools/logservice/LogServicePeer.h"

namespace {

constexpr int kRequests = 1000;

struct Service {
    logservice::LogServicePeer peer{[] {
        logservice::Options options;
        options.signingText = "bench-signing-text-0123456789abcde";
        return options;
    }()};
    std::string caFile;
    std::string url;

    Service() {
        peer.SetRoute("/small", {200, "", R"({"ok":1})", 0, false});
        caFile = (std::filesystem::temp_directory_path() /
                  ("qv-httpbench-ca-" + std::to_string(::getpid()) + ".pem"))
                     .string();
        std::ofstream(caFile) << peer.Authority().certPem;
        url = peer.BaseUrl() + "/small";
    }
    ~Service() {
        std::error_code ec;
        std::filesystem::remove(caFile, ec);
    }
};

Service& TheService() {
    static Service service;
    return service;
}

// The client's path: QVUtility::Http through the adapter, completions on the pumped main-thread queue.
class AdapterGets {
  public:
    explicit AdapterGets(const Service& service) : url_(service.url) {
        engine::HttpSettings::Set({service.caFile});
        QVFramework::QVUtility::Http::SetHttpHelper(std::make_shared<QV::Http::HttpPackageHelper>(module_));
    }
    ~AdapterGets() { QVFramework::QVUtility::Http::SetHttpHelper(nullptr); }
    AdapterGets(const AdapterGets&) = delete;
    AdapterGets& operator=(const AdapterGets&) = delete;

    // False when a request failed.
    bool Run() {
        bool ok = true;
        for (int i = 0; i < kRequests; ++i) {
            bool done = false;
            QVFramework::QVUtility::Http::SendRequest(
                QVFramework::HTTPMethods::Get, url_,
                [&done, &ok](int code, const std::string& text, const std::string&) {
                    if (code != 0 || text.empty()) ok = false;
                    done = true;
                });
            // The main thread pumps its queue as a frame loop without a frame cap would.
            while (!done) module_.Update(0.0f, 0.0f);
        }
        return ok;
    }

  private:
    const std::string url_;
    QVFramework::EngineThreadModule module_;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The reference: one easy handle, performed request after request.
class CurlEasyLoop {
  public:
    explicit CurlEasyLoop(const Service& service) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        curl_ = curl_easy_init();
        curl_easy_setopt(curl_, CURLOPT_URL, service.url.c_str());
        curl_easy_setopt(curl_, CURLOPT_CAINFO, service.caFile.c_str());
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
    }
    ~CurlEasyLoop() { curl_easy_cleanup(curl_); }
    CurlEasyLoop(const CurlEasyLoop&) = delete;
    CurlEasyLoop& operator=(const CurlEasyLoop&) = delete;

    // False when a request failed or came back bad.
    bool Run() {
        bool ok = true;
        for (int i = 0; i < kRequests; ++i) {
            body_.clear();
            long status = 0;
            if (curl_easy_perform(curl_) != CURLE_OK) ok = false;
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
            if (status != 200 || body_.empty()) ok = false;
        }
        return ok;
    }

  private:
    CURL* curl_ = nullptr;
    std::string body_;
};

void BM_HttpGets_QVUtilityHttp(benchmark::State& state) {
    Service& service = TheService();
    AdapterGets adapter(service);
    CurlEasyLoop curl(service);
    bool ok = true;
    bench::TimeAgainst(
        state, [&] { ok = adapter.Run() && ok; }, [&] { ok = curl.Run() && ok; });
    if (!ok) state.SkipWithError("request failed");
    state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_HttpGets_CurlEasyLoop(benchmark::State& state) {
    CurlEasyLoop curl(TheService());
    bool ok = true;
    for (auto _ : state) ok = curl.Run() && ok;
    if (!ok) state.SkipWithError("request failed");
    state.SetItemsProcessed(state.iterations() * kRequests);
}

BENCHMARK(BM_HttpGets_QVUtilityHttp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_HttpGets_CurlEasyLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
