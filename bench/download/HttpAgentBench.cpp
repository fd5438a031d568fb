// One file fetched from the local content peer through the download manager on one agent (the client's
// path: the HTTP agent helper, the agent's writes with a flush per 1 MiB, the rename into place), and by the
// helper alone with the same writes, against a libcurl easy handle writing the same file, in the same run.
// 16, 64 and 200 MiB, plain HTTP on loopback.
#include <benchmark/benchmark.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "bench/download/HttpBenchPeer.h"
#include "download/http/HttpClientDownloadAgentHelper.h"

namespace {

using namespace bench::http;
using QVFramework::Download::DownloadAgentHelperCompleteEventArgs;
using QVFramework::Download::DownloadAgentHelperErrorEventArgs;
using QVFramework::Download::DownloadAgentHelperUpdateBytesEventArgs;
using QVFramework::Download::DownloadFailureEventArgs;
using QVFramework::Download::DownloadSuccessEventArgs;
using QVFramework::Download::HttpClientDownloadAgentHelper;
using QVFramework::Download::IDownloadAgentHelper;
using QVFramework::Download::IDownloadManager;

// Times one HTTP download per iteration at two levels: queued on a manager with a single agent,
// and driven directly on one agent helper. In both, callbacks set flags that are cleared before
// each download starts, and a loop on the benchmark thread runs until the ended flag is set. The
// helper version does the manager's share itself: it opens and closes the file, writes the
// received bytes, and calls Update whenever the helper's wake-up or a short timeout ends its wait.
void BM_Download_ManagerOneAgent(benchmark::State& state) {
    Served& served = TheServed();
    const int mib = static_cast<int>(state.range(0));
    TickedManager ticked(1);
    bool ended = false, failed = false;
    ticked.manager.AddDownloadSuccess(
        [&](IDownloadManager&, const DownloadSuccessEventArgs&) { ended = true; });
    ticked.manager.AddDownloadFailure(
        [&](IDownloadManager&, const DownloadFailureEventArgs&) { ended = failed = true; });
    for (auto _ : state) {
        ended = failed = false;
        ticked.manager.AddDownload(served.Out().string(), served.Url(mib));
        ticked.Run([&] { return ended; });
        if (failed) state.SkipWithError("the download failed");
        fs::remove(served.Out());  // as the reference truncates the file it opens
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mib) * static_cast<int64_t>(kMiB));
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
    // This callback uses the file and the flush count without the mutex, so it has to run on the
    // thread that calls Update, and only while the file is open.
    helper.AddDownloadAgentHelperUpdateBytes(
        [&](IDownloadAgentHelper&, const DownloadAgentHelperUpdateBytesEventArgs& e) {
            std::fwrite(e.GetBytes().data() + e.Offset(), 1, static_cast<size_t>(e.Length()), out);
            sinceFlush += static_cast<size_t>(e.Length());
            // The count restarts at zero and drops any excess: two pieces of 600 KiB cause one
            // flush after 1200 KiB, and the next is due a full MiB later.
            if (sinceFlush >= kMiB) {
                std::fflush(out);
                sinceFlush = 0;
            }
        });
    helper.AddDownloadAgentHelperComplete(
        [&](IDownloadAgentHelper&, const DownloadAgentHelperCompleteEventArgs&) { ended = true; });
    // An error also sets ended, otherwise the loop below would wait for a completion that does not
    // come.
    helper.AddDownloadAgentHelperError(
        [&](IDownloadAgentHelper&, const DownloadAgentHelperErrorEventArgs&) { ended = failed = true; });
    for (auto _ : state) {
        out = std::fopen(served.Out().c_str(), "wb");
        ended = failed = false;
        helper.Download(served.Url(mib), std::any());
        while (!ended) {
            // The wake count is read before Update, so a wake that arrives while Update runs is
            // not lost: if seen is 7 and the count becomes 8 meanwhile, the wait below returns at
            // once.
            int seen = 0;
            {
                std::lock_guard lock(mutex);
                seen = wakes;
            }
            helper.Update();
            if (ended) break;
            std::unique_lock lock(mutex);
            // The 2 ms limit keeps Update being called even when no wake comes.
            woken.wait_for(lock, std::chrono::milliseconds(2), [&] { return wakes != seen; });
        }
        std::fclose(out);
        if (failed) state.SkipWithError("the download failed");
    }
    // The wake-up refers to the mutex and the condition variable, which are declared after the
    // helper and so destroyed before it. It has to be removed while they still exist.
    helper.SetWakeUp({});
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mib) * static_cast<int64_t>(kMiB));
}

BENCHMARK(BM_Download_ManagerOneAgent)->Apply(Sizes);
BENCHMARK(BM_Download_HttpAgentHelper)->Apply(Sizes);
BENCHMARK(BM_Download_CurlEasyToFile)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
