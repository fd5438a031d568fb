// 1 000 small HTTPS GETs to the local log service, one after the other: through QVUtility::Http and the
// adapter, with each completion delivered on a pumped main-thread queue, against a plain libcurl easy-handle
// loop. Both trust the same throw-away CA and keep their connection alive.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

void BM_HttpGets_QVUtilityHttp(benchmark::State& state) {
    Service& service = TheService();
    engine::HttpSettings::Set({service.caFile});
    QVFramework::EngineThreadModule module;
    auto adapter = std::make_shared<QV::Http::HttpPackageHelper>(module);
    QVFramework::QVUtility::Http::SetHttpHelper(adapter);
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            bool done = false;
            QVFramework::QVUtility::Http::SendRequest(
                QVFramework::HTTPMethods::Get, service.url,
                [&done, &state](int code, const std::string& text, const std::string&) {
                    if (code != 0 || text.empty()) state.SkipWithError("request failed");
                    done = true;
                });
            // The main thread pumps its queue as a frame loop without a frame cap would.
            while (!done) module.Update(0.0f, 0.0f);
        }
    }
    QVFramework::QVUtility::Http::SetHttpHelper(nullptr);
    state.SetItemsProcessed(state.iterations() * kRequests);
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_HttpGets_CurlEasyLoop(benchmark::State& state) {
    Service& service = TheService();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, service.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, service.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            body.clear();
            long status = 0;
            if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("request failed");
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (status != 200 || body.empty()) state.SkipWithError("bad reply");
        }
    }
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(state.iterations() * kRequests);
}

BENCHMARK(BM_HttpGets_QVUtilityHttp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HttpGets_CurlEasyLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
