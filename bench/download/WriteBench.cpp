// The download agent's write path: a file of 32 MiB handed over in chunks of 16 KiB, 256 KiB and 1 MiB, as
// the HTTP helper hands its buffer over, through DownloadManager (the helper's length and bytes events, the
// agent's buffered write with a flush per 1 MiB, the progress event and the speed meter), the partial file
// renamed onto the path at the end; against write(2) of the same chunks into a new file, closed and renamed
// the same way.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <any>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "download/manager/AgentHelperEvents.h"
#include "download/manager/DownloadManager.h"
#include "engine/core/Log.h"

namespace {

using namespace QVFramework::Download;

constexpr int64_t kFileBytes = 32 * 1024 * 1024;

// Hands over one chunk of its buffer per Update, then the completion: what the HTTP helper raises.
class ChunkHelper final : public EventedAgentHelper {
  public:
    explicit ChunkHelper(size_t chunkBytes) : buffer_(chunkBytes, 'd') {}

    void Download(const std::string&, const std::any&) override { left_ = kFileBytes; }
    void Download(const std::string&, int64_t, const std::any&) override { left_ = kFileBytes; }
    void Download(const std::string&, int64_t, int64_t, const std::any&) override { left_ = kFileBytes; }
    void Reset() override { left_ = -1; }
    void Update() override {
        if (left_ < 0) return;
        if (left_ == 0) {
            left_ = -1;
            Events().RaiseComplete(*this, kFileBytes);
            return;
        }
        const auto size =
            static_cast<int32_t>(std::min<int64_t>(left_, static_cast<int64_t>(buffer_.size())));
        left_ -= size;
        Events().RaiseChunk(*this, buffer_, size);
    }
    void ResetHttp() override {}
    std::string GetMd5() override { return {}; }
    void Dispose() override {}

  private:
    std::vector<uint8_t> buffer_;
    int64_t left_ = -1;
};

void BM_Write_DownloadAgent(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    bench::ScratchFolder folder{"qv-download-write-bench"};
    const std::string path = (folder.Path() / "file.bundle").string();
    DownloadManager manager;
    manager.AddDownloadAgentHelper(std::make_unique<ChunkHelper>(static_cast<size_t>(state.range(0))));
    bool done = false;
    manager.AddDownloadSuccess({[&](IDownloadManager&, const DownloadSuccessEventArgs&) { done = true; }});
    manager.AddDownloadFailure({[&](IDownloadManager&, const DownloadFailureEventArgs& e) {
        state.SkipWithError(e.ErrorMessage().c_str());
        done = true;
    }});
    for (auto _ : state) {
        done = false;
        manager.AddDownload(path, "http://cdn/file");
        while (!done) manager.ThreadUpdate(0.002f, 0.002f);
        manager.ThreadUpdate(0.002f, 0.002f);  // the pool frees the agent
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_Write_Syscall(benchmark::State& state) {
    bench::ScratchFolder folder{"qv-download-write-bench"};
    const std::string path = (folder.Path() / "file.bundle").string();
    const std::string partial = path + ".download";
    const std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 'd');
    for (auto _ : state) {
        const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (int64_t left = kFileBytes; left > 0;) {
            const auto size =
                static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
            if (::write(fd, buffer.data(), size) != static_cast<ssize_t>(size))
                state.SkipWithError("write failed");
            left -= static_cast<int64_t>(size);
        }
        ::close(fd);
        ::rename(partial.c_str(), path.c_str());
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

BENCHMARK(BM_Write_DownloadAgent)
    ->Arg(16 * 1024)
    ->Arg(256 * 1024)
    ->Arg(1024 * 1024)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Syscall)->Arg(16 * 1024)->Arg(256 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
