// One file fetched from the local content peer by the HTTP agent helper, its chunks written to a file with a
// flush per 1 MiB as a download agent writes them, against a libcurl easy handle writing the same file, in
// the same run; and the same file as 4 range slices on 4 helpers writing one file. 16, 64 and 200 MiB, plain
// HTTP on loopback. No download manager yet: the loop below ticks the helpers as its agents would.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include <curl/curl.h>

#include "bench/ScratchFolder.h"
#include "download/http/HttpClientDownloadAgentHelper.h"
#include "tools/contentserver/ContentPeer.h"

namespace {

namespace fs = std::filesystem;
using QVFramework::Download::DownloadAgentHelperCompleteEventArgs;
using QVFramework::Download::DownloadAgentHelperErrorEventArgs;
using QVFramework::Download::DownloadAgentHelperUpdateBytesEventArgs;
using QVFramework::Download::HttpClientDownloadAgentHelper;
using QVFramework::Download::IDownloadAgentHelper;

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

Served& TheServed() {
    static Served served;
    return served;
}

void BM_Download_HttpAgentHelper(benchmark::State& state) {
    Served& served = TheServed();
    const int mib = static_cast<int>(state.range(0));
    HttpClientDownloadAgentHelper helper;
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    helper.SetWakeUp([&] {
        std::lock_guard lock(mutex);
        ++wakes;
        woken.notify_one();
    });
    FILE* out = nullptr;
    size_t sinceFlush = 0;
    bool ended = false, failed = false;
    helper.AddDownloadAgentHelperUpdateBytes(
        [&](IDownloadAgentHelper&, const DownloadAgentHelperUpdateBytesEventArgs& e) {
            std::fwrite(e.GetBytes().data() + e.Offset(), 1, static_cast<size_t>(e.Length()), out);
            sinceFlush += static_cast<size_t>(e.Length());
            if (sinceFlush >= kMiB) {
                std::fflush(out);
                sinceFlush = 0;
            }
        });
    helper.AddDownloadAgentHelperComplete(
        [&](IDownloadAgentHelper&, const DownloadAgentHelperCompleteEventArgs&) { ended = true; });
    helper.AddDownloadAgentHelperError(
        [&](IDownloadAgentHelper&, const DownloadAgentHelperErrorEventArgs&) { ended = failed = true; });
    for (auto _ : state) {
        out = std::fopen(served.Out().c_str(), "wb");
        ended = failed = false;
        helper.Download(served.Url(mib), std::any());
        while (!ended) {
            int seen = 0;
            {
                std::lock_guard lock(mutex);
                seen = wakes;
            }
            helper.Update();
            if (ended) break;
            std::unique_lock lock(mutex);
            woken.wait_for(lock, std::chrono::milliseconds(2), [&] { return wakes != seen; });
        }
        std::fclose(out);
        if (failed) state.SkipWithError("the download failed");
    }
    helper.SetWakeUp({});
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mib) * static_cast<int64_t>(kMiB));
}

void BM_Download_FourSlicesOnFourHelpers(benchmark::State& state) {
    Served& served = TheServed();
    const int mib = static_cast<int>(state.range(0));
    const int64_t size = static_cast<int64_t>(mib) * static_cast<int64_t>(kMiB);
    constexpr int kSlices = 4;
    struct Slice {
        HttpClientDownloadAgentHelper helper;
        int64_t from = 0, to = 0, written = 0;
        bool ended = false, failed = false;
    };
    std::vector<std::unique_ptr<Slice>> slices;
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    FILE* out = nullptr;
    for (int i = 0; i < kSlices; ++i) {
        auto slice = std::make_unique<Slice>();
        Slice* s = slice.get();
        s->helper.SetWakeUp([&] {
            std::lock_guard lock(mutex);
            ++wakes;
            woken.notify_one();
        });
        s->helper.AddDownloadAgentHelperUpdateBytes(
            [s, &out](IDownloadAgentHelper&, const DownloadAgentHelperUpdateBytesEventArgs& e) {
                ::pwrite(::fileno(out), e.GetBytes().data() + e.Offset(), static_cast<size_t>(e.Length()),
                         s->from + s->written);
                s->written += e.Length();
            });
        s->helper.AddDownloadAgentHelperComplete(
            [s](IDownloadAgentHelper&, const DownloadAgentHelperCompleteEventArgs&) { s->ended = true; });
        s->helper.AddDownloadAgentHelperError(
            [s](IDownloadAgentHelper&, const DownloadAgentHelperErrorEventArgs&) {
                s->ended = s->failed = true;
            });
        slices.push_back(std::move(slice));
    }
    for (auto _ : state) {
        out = std::fopen(served.Out().c_str(), "wb");
        for (int i = 0; i < kSlices; ++i) {
            Slice& s = *slices[static_cast<size_t>(i)];
            s.from = size / kSlices * i;
            s.to = i + 1 == kSlices ? size - 1 : size / kSlices * (i + 1) - 1;
            s.written = 0;
            s.ended = s.failed = false;
            s.helper.Download(served.Url(mib), s.from, s.to, std::any());
        }
        for (;;) {
            int seen = 0;
            {
                std::lock_guard lock(mutex);
                seen = wakes;
            }
            bool all = true;
            for (auto& s : slices) {
                s->helper.Update();
                all = all && s->ended;
            }
            if (all) break;
            std::unique_lock lock(mutex);
            woken.wait_for(lock, std::chrono::milliseconds(2), [&] { return wakes != seen; });
        }
        std::fclose(out);
        for (auto& s : slices)
            if (s->failed) state.SkipWithError("a slice failed");
    }
    for (auto& s : slices) s->helper.SetWakeUp({});
    state.SetBytesProcessed(state.iterations() * size);
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

void BM_Download_CurlEasyToFile(benchmark::State& state) {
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

BENCHMARK(BM_Download_HttpAgentHelper)
    ->Arg(16)
    ->Arg(64)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Download_FourSlicesOnFourHelpers)
    ->Arg(16)
    ->Arg(64)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Download_CurlEasyToFile)
    ->Arg(16)
    ->Arg(64)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
