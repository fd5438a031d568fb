// A content update's download of many files from the local content peer: the resource-manager module with
// its updater and 16 HTTP agents, files queued as a check queues them, each fetched (whole, or in range
// slices above 5 MiB), checked for length and MD5 and renamed into place, the installed list and the record
// written in batches; against libcurl's multi interface running 16 transfers of the same files side by side,
// each written whole to disk, in the same run. Sizes: 250 files (100 MiB) and 1,000 files (400 MiB), 5% of
// them above 5 MiB, plain HTTP on loopback. Counters: "throughput" is the reference's time over ours (at
// least 0.9 is the target), "list_share" the part of our time spent writing the lists (mostly on the pool,
// beside the downloads), "list_blocking_share" the part the worker itself waited for list writes (the last
// file's, which the run's end waits for).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "bench/Ratio.h"
#include "bench/ScratchFolder.h"
#include "download/common/ResourceName.h"
#include "download/manager/DownloadManager.h"
#include "download/resource/ResourceManager.h"
#include "download/resource/ResourceUpdater.h"
#include "engine/core/Log.h"
#include "frame/util/QVUtility.h"
#include "tools/contentserver/ContentPeer.h"

namespace {

namespace fs = std::filesystem;
using QVFramework::Download::ResourceManager;
using QVFramework::Download::ResourceName;
using QVFramework::Download::ResourceUpdateAllCompleteEventArgs;

constexpr int64_t kMiB = 1024 * 1024;
constexpr int kAgents = 16;

struct File {
    std::string name;
    std::string md5;
    int32_t size = 0;
};

// The served files of one size, made once: 5% of the count are 6 MiB (sliced in two), the rest share what is
// left of count * 0.4 MiB, between a tenth and nearly twice their mean.
struct Served {
    bench::ScratchFolder folder{"qv-bench-update"};
    std::vector<File> files;
    int64_t totalBytes = 0;
    std::unique_ptr<contentserver::ContentPeer> peer;

    explicit Served(int count) {
        fs::create_directories(folder.Path() / "cdn");
        const int big = count / 20;
        const int64_t total = static_cast<int64_t>(count) * 4 * kMiB / 10;
        const int64_t smallMean = (total - static_cast<int64_t>(big) * 6 * kMiB) / (count - big);
        std::mt19937_64 random(static_cast<uint64_t>(count));
        for (int i = 0; i < count; ++i) {
            const int64_t size =
                i < big ? 6 * kMiB : smallMean / 10 + static_cast<int64_t>(random() % (smallMean * 18 / 10));
            std::string bytes(static_cast<size_t>(size), '\0');
            for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
                const uint64_t word = random();
                std::memcpy(bytes.data() + at, &word, 8);
            }
            std::istringstream in(bytes);
            File file{"bench/f" + std::to_string(i) + ".bundle", QVFramework::QVUtility::MD5Hash(in),
                      static_cast<int32_t>(size)};
            std::ofstream(folder.Path() / "cdn" / file.md5, std::ios::binary) << bytes;
            totalBytes += size;
            files.push_back(std::move(file));
        }
        contentserver::Options options;
        options.prefixes = {{"cdn", folder.Path() / "cdn", 0}};
        options.knobs = false;
        options.maxLifetime = std::chrono::hours(1);
        peer = std::make_unique<contentserver::ContentPeer>(std::move(options));
    }
    std::string Base() const { return peer->BaseUrl("cdn"); }
};

Served& TheServed(int count) {
    static std::map<int, std::unique_ptr<Served>> made;
    if (made.count(count) == 0) {
        made.clear();  // one set on disk at a time
        made[count] = std::make_unique<Served>(count);
    }
    return *made[count];
}

// Ours: one run of the module's updater over every file, group 3 (fetched straight into the root) opened
// at once. The main thread drains the module's queue as frames would.
bool RunUpdate(const Served& served, const fs::path& root) {
    QVFramework::Download::DownloadManager manager;
    bool ended = false;
    bool failed = false;
    {
        ResourceManager module;
        module.SetReadOnlyPath((root / "ro").string());
        module.SetReadWritePath((root / "rw").string());
        module.SetupResourceUpdater();
        module.SetDownloadManager(&manager, kAgents);
        module.CdnUrls().push_back(served.Base());
        module.SetUpdatePrefixUri(served.Base());
        // Nothing is staged (every file is of group 3): the empty first pack's promotion succeeds at once.
        module.SetPromotion([](std::function<void(bool)> done) { done(true); });
        module.AddResourceUpdateAllComplete(
            [&](ResourceManager&, const ResourceUpdateAllCompleteEventArgs& e) {
                ended = true;
                failed = e.Failure();
            });
        QVFramework::Download::IResourceUpdater& updater = *module.Updater();
        const std::string rw = (root / "rw").string();
        for (const File& f : served.files)
            updater.AddResourceUpdate(ResourceName(f.name, 3), f.size, f.md5, f.size, f.md5,
                                      rw + "/" + f.name);
        updater.CheckResourceComplete(false);
        module.UpdateResources("1", "bench", 0, 0, nullptr);
        module.StartSilenceUpdate();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!ended && std::chrono::steady_clock::now() < giveUp) {
            module.Update(0.001f, 0.001f);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        module.Shutdown();
    }
    manager.Shutdown();
    return ended && !failed;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

// The reference: 16 transfers at a time on one multi handle, each file written whole into its own file.
bool RunCurlMulti(const Served& served, const fs::path& out) {
    fs::create_directories(out);
    CURLM* multi = curl_multi_init();
    std::deque<const File*> queued;
    for (const File& f : served.files) queued.push_back(&f);
    std::map<CURL*, FILE*> running;
    bool ok = true;
    const auto startNext = [&] {
        const File* f = queued.front();
        queued.pop_front();
        CURL* easy = curl_easy_init();
        FILE* file = std::fopen((out / f->md5).c_str(), "wb");
        const std::string url = served.Base() + "/" + f->md5;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
        curl_multi_add_handle(multi, easy);
        running[easy] = file;
    };
    while (!queued.empty() && running.size() < static_cast<size_t>(kAgents)) startNext();
    while (!running.empty()) {
        int still = 0;
        curl_multi_perform(multi, &still);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            ok = ok && message->data.result == CURLE_OK;
            std::fclose(running[easy]);
            running.erase(easy);
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            if (!queued.empty()) startNext();
        }
        if (!running.empty()) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_cleanup(multi);
    return ok;
}

void BM_UpdateThroughput(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const Served& served = TheServed(static_cast<int>(state.range(0)));
    const fs::path ours = served.folder.Path() / "ours";
    const fs::path theirs = served.folder.Path() / "theirs";
    bool ok = true;
    double listSeconds = 0;
    double blockingSeconds = 0;
    const bench::Totals totals = bench::TimeAgainst(
        state,
        [&] {
            using QVFramework::Download::ResourceUpdater;
            const double before = ResourceUpdater::ListWriteSeconds();
            const double blockingBefore = ResourceUpdater::BlockingListWriteSeconds();
            ok = RunUpdate(served, ours) && ok;
            listSeconds += ResourceUpdater::ListWriteSeconds() - before;
            blockingSeconds += ResourceUpdater::BlockingListWriteSeconds() - blockingBefore;
        },
        [&] { ok = RunCurlMulti(served, theirs) && ok; },
        [&] {
            // Untimed: both start from empty folders, as a first update and a fresh download do.
            fs::remove_all(ours);
            fs::remove_all(theirs);
        });
    fs::remove_all(ours);
    fs::remove_all(theirs);
    if (!ok) state.SkipWithError("a download failed");
    if (totals.ours > 0) {
        state.counters["throughput"] = totals.reference / totals.ours;
        state.counters["list_share"] = listSeconds / totals.ours;
        state.counters["list_blocking_share"] = blockingSeconds / totals.ours;
    }
    state.SetBytesProcessed(state.iterations() * served.totalBytes);
}

BENCHMARK(BM_UpdateThroughput)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
