#pragma once
// What the HTTP download benchmarks share: the content peer with its 16, 64 and 200 MiB files, the reference
// (a libcurl easy handle writing the file), a download manager over HTTP agent helpers ticked as its worker
// does, and the sizes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "bench/ScratchFolder.h"
#include "download/facade/WDownload.h"
#include "download/manager/DownloadManager.h"
#include "download/manager/IDownloadAgentHelper.h"
#include "download/tests/http/ManagerTicker.h"
#include "tools/contentserver/ContentPeer.h"

namespace bench::http {

namespace fs = std::filesystem;

constexpr size_t kMiB = 1024 * 1024;

// The peer and its files, made once for every size.
struct Served {
    bench::ScratchFolder folder{"qv-bench-http"};
    std::unique_ptr<contentserver::ContentPeer> peer;

    Served() {
        fs::create_directories(folder.Path() / "cdn");
        std::string block(kMiB, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) & 0xFF);
        for (const int mib : {16, 64, 200}) {
            std::ofstream out(folder.Path() / "cdn" / std::to_string(mib), std::ios::binary);
            for (int i = 0; i < mib; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        contentserver::Options options;
        options.prefixes = {{"cdn", folder.Path() / "cdn", 0}};
        options.knobs = false;
        options.maxLifetime = std::chrono::hours(1);
        peer = std::make_unique<contentserver::ContentPeer>(std::move(options));
    }
    std::string Url(int mib) const { return peer->BaseUrl("cdn") + "/" + std::to_string(mib); }
    fs::path Out() const { return folder.Path() / "out"; }
};

inline Served& TheServed() {
    static Served served;
    return served;
}

inline size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

// The reference: one easy handle, the whole file into a file.
inline void BM_Download_CurlEasyToFile(benchmark::State& state) {
    Served& served = TheServed();
    const int mib = static_cast<int>(state.range(0));
    CURL* easy = curl_easy_init();
    for (auto _ : state) {
        FILE* out = std::fopen(served.Out().c_str(), "wb");
        curl_easy_setopt(easy, CURLOPT_URL, served.Url(mib).c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, out);
        const CURLcode code = curl_easy_perform(easy);
        std::fclose(out);
        if (code != CURLE_OK) state.SkipWithError("the download failed");
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mib) * static_cast<int64_t>(kMiB));
}

// A manager over `agents` helpers from the download layer's factory, ticked as its worker does.
class TickedManager {
  public:
    explicit TickedManager(int agents) {
        for (int i = 0; i < agents; ++i)
            manager.AddDownloadAgentHelper(QVFramework::WDownload::HttpAgentHelper()());
    }
    void Run(const std::function<bool()>& done) { ticker_.Run(done); }

    QVFramework::Download::DownloadManager manager;

  private:
    QVFramework::Download::test::ManagerTicker ticker_{manager};
};

// The sizes every benchmark runs at.
inline void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(16)->Arg(64)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace bench::http
