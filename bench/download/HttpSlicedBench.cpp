// One file fetched from the local content peer as 4 range slices on 4 agents through the download manager
// (the slices of an UpdateInfo cut in four, as the package updater cuts them, writing one shared partial),
// and by 4 helpers alone, against the single-stream reference: a libcurl easy handle writing the same file,
// in the same run. 16, 64 and 200 MiB, plain HTTP on loopback.
#include <benchmark/benchmark.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/download/HttpBenchPeer.h"
#include "download/http/HttpClientDownloadAgentHelper.h"
#include "download/manager/UpdateInfo.h"

namespace {

using namespace bench::http;
using QVFramework::Download::DownloadAgentHelperCompleteEventArgs;
using QVFramework::Download::DownloadAgentHelperErrorEventArgs;
using QVFramework::Download::DownloadAgentHelperUpdateBytesEventArgs;
using QVFramework::Download::DownloadFailureEventArgs;
using QVFramework::Download::DownloadInfo;
using QVFramework::Download::DownloadSuccessEventArgs;
using QVFramework::Download::HttpClientDownloadAgentHelper;
using QVFramework::Download::IDownloadAgentHelper;
using QVFramework::Download::IDownloadManager;
using QVFramework::Download::ResourceName;
using QVFramework::Download::UpdateInfo;

// Times a file fetched as four byte ranges at once, through a manager with four agents and then
// with four bare helpers. The manager version counts successes and failures together and stops at
// four, so a failed slice cannot leave it waiting. The helper version gives each slice its own
// range, write position and flags, while all four share one output file and one wake counter; a
// single thread updates them in turn until every slice has ended.
void BM_Download_ManagerFourSlices(benchmark::State& state) {
    Served& served = TheServed();
    const int mib = static_cast<int>(state.range(0));
    // The product is formed in 64 bits and then narrowed; the largest size, 200 MiB, is 209715200
    // and fits, but 2048 MiB would not.
    const auto size = static_cast<int32_t>(static_cast<int64_t>(mib) * static_cast<int64_t>(kMiB));
    TickedManager ticked(4);
    int ended = 0;
    bool failed = false;
    ticked.manager.AddDownloadSuccess([&](IDownloadManager&, const DownloadSuccessEventArgs&) { ++ended; });
    ticked.manager.AddDownloadFailure([&](IDownloadManager&, const DownloadFailureEventArgs&) {
        ++ended;
        failed = true;
    });
    const std::string path = served.Out().string();
    for (auto _ : state) {
        fs::remove(path + ".download");  // as the reference truncates the file it opens
        const auto info =
            std::make_shared<UpdateInfo>(ResourceName("bench"), size, "md5", size, "md5", path, true);
        // The cut has to come before the loop that reads DownloadInfos, and it has to yield four
        // slices, because the wait below ends only at a count of exactly four.
        info->CreateFileRangeInfos(4);
        ended = 0;
        failed = false;
        for (const std::shared_ptr<DownloadInfo>& slice : info->GetDownloadInfo()->DownloadInfos)
            ticked.manager.AddDownload(path, served.Url(mib), "", 0, std::any(info), nullptr, slice);
        ticked.Run([&] { return ended == 4; });
        if (failed) state.SkipWithError("a slice failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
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
    // The callbacks keep raw Slice pointers, so each slice is allocated on its own and stays in
    // place while the vector grows.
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
        // Writes at an explicit offset, so slices arriving in turns do not disturb each other's
        // position in the shared file. With 16 MiB, slice 1 starts at 4194304, and after 65536
        // bytes its next write goes to 4259840. The file is captured by reference because each
        // iteration opens a new one.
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
            // Both bounds are inclusive. For 16 MiB, slice 0 covers 0 to 4194303 and slice 3
            // covers 12582912 to 16777215. The last slice ends at size - 1, so it would also take
            // the remainder of a size that four does not divide.
            s.to = i + 1 == kSlices ? size - 1 : size / kSlices * (i + 1) - 1;
            // The helpers and their callbacks are reused, so the position and flags must be reset
            // before Download starts the next transfer.
            s.written = 0;
            s.ended = s.failed = false;
            s.helper.Download(served.Url(mib), s.from, s.to, std::any());
        }
        for (;;) {
            int seen = 0;
            {
                // Read before the updates, so a wake from any slice during the pass makes the wait
                // below return immediately.
                std::lock_guard lock(mutex);
                seen = wakes;
            }
            bool all = true;
            for (auto& s : slices) {
                s->helper.Update();
                // Update comes before this test, so every slice is served in each pass, even after
                // one is found unfinished.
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
    // The slices outlive the mutex and condition variable declared after them, so their wake-ups
    // are removed first.
    for (auto& s : slices) s->helper.SetWakeUp({});
    // Each iteration counts the file once, not once per slice, which keeps the rate comparable
    // with the single stream.
    state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_Download_ManagerFourSlices)->Apply(Sizes);
BENCHMARK(BM_Download_FourSlicesOnFourHelpers)->Apply(Sizes);
BENCHMARK(BM_Download_CurlEasyToFile)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
