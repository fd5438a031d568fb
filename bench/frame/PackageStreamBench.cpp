// Reading 1 MB in 16-byte reads through the package file stream, against std::ifstream doing the same. The
// package-read counter should be ceil(1 MB / 4096) + 1. The first row times both and prints the ratio.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Ratio.h"
#include "engine/content/PackageAssets.h"
#include "frame/io/AndroidFileStream.h"
#include "frame/io/AndroidFileSystemStream.h"

namespace {

// 1,048,576 bytes in reads of 16 make 65,536 full reads; one more, which comes back short, ends
// either loop.
constexpr int kSize = 1 << 20;
constexpr int kRead = 16;

using QVFramework::FileSystemStream;
using QVFramework::SeekOrigin;

// Counts the package reads on their way through.
class CountingStream : public FileSystemStream {
  public:
    // Owns the inner stream but only borrows the counter, which must outlive this object.
    CountingStream(std::unique_ptr<FileSystemStream> inner, int64_t* reads)
        : inner_(std::move(inner)), reads_(reads) {}
    int64_t Position() const override { return inner_->Position(); }
    void SetPosition(int64_t v) override { inner_->SetPosition(v); }
    int64_t Length() const override { return inner_->Length(); }
    void Seek(int64_t offset, SeekOrigin origin) override { inner_->Seek(offset, origin); }
    int Read(uint8_t* buffer, int start, int length) override {
        // Counts calls, not bytes, so a read that returns nothing at the end counts too.
        ++*reads_;
        return inner_->Read(buffer, start, length);
    }
    void Close() override { inner_->Close(); }

  private:
    std::unique_ptr<FileSystemStream> inner_;
    int64_t* reads_;
};

struct Package {
    Package() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
        // mkdtemp writes the real name over the X's in place, so the pattern has to be a mutable
        // string and names the folder only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before anything opens it.
        std::ofstream(folder / "c.bin", std::ios::binary) << std::string(kSize, 'x');
        engine::PackagePlayer::SetCurrentActivity(
            std::make_shared<engine::PackageActivity>(std::make_shared<engine::PackageAssetManager>(folder)));
    }
    ~Package() {
        // The current activity is shared state, so it is cleared before the folder its asset
        // manager was given disappears.
        engine::PackagePlayer::SetCurrentActivity(nullptr);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

void IfstreamReads(const Package& package) {
    char buffer[kRead];
    std::ifstream in(package.folder / "c.bin", std::ios::binary);
    while (in.read(buffer, kRead)) benchmark::DoNotOptimize(buffer);
}

void BM_SmallReads_AndroidFileStream(benchmark::State& state) {
    Package package;
    int64_t reads = 0;
    int64_t runs = 0;
    uint8_t buffer[kRead];
    bench::TimeAgainst(
        state,
        [&] {
            // The counter sits between the two streams, so it sees only the reads the outer one
            // passes down, not the 16-byte reads made of it. Building the stream is timed, as
            // opening the file is in the reference.
            QVFramework::AndroidFileStream stream(std::make_unique<CountingStream>(
                std::make_unique<QVFramework::AndroidFileSystemStream>(
                    "base.apk!/assets/c.bin", QVFramework::FileSystemAccess::Read, false),
                &reads));
            while (stream.Read(buffer, 0, kRead) == kRead) benchmark::DoNotOptimize(buffer);
            ++runs;
        },
        [&] { IfstreamReads(package); });
    // Divided by the lambda's own count of runs, which holds however often TimeAgainst calls it.
    // The expected value is 1,048,576 / 4,096 + 1 = 257.
    state.counters["package_reads"] = static_cast<double>(reads) / static_cast<double>(runs);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_SmallReads_AndroidFileStream)->UseManualTime();

void BM_SmallReads_Ifstream(benchmark::State& state) {
    Package package;
    for (auto _ : state) IfstreamReads(package);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_SmallReads_Ifstream);

}  // namespace

BENCHMARK_MAIN();
