// Reading the installed version list ("AssetBundle.json" in the read-write root, binary) as the resource
// check and the local layout do: LocalVersionListSerializer over the file's stream, against read(2) of the
// same file into a buffer and one pass over its length prefixes. 1,000 to 100,000 entries with paths and
// MD5s shaped like the game's. The first row times both and prints the ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/Ratio.h"
#include "bench/ScratchFolder.h"
#include "download/lists/LocalVersionListSerializer.h"

namespace {

using QVFramework::Download::LocalVersionList;
using QVFramework::Download::LocalVersionListSerializer;
using QVFramework::Download::Resource;

// One list file per size, written once.
const std::string& ListFile(int entries) {
    static bench::ScratchFolder folder{"qv-listread-bench"};
    static std::map<int, std::string> files;
    auto [it, added] = files.emplace(entries, "");
    if (!added) return it->second;
    LocalVersionList list;
    list.version = "1.24.318";
    list.manifiest.reserve(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        Resource r;
        std::string md5(32, "0123456789abcdef"[i % 16]);
        md5.replace(0, 8, std::to_string(10000000 + i));
        r.md5 = md5;
        r.path = "assets-artsres-group" + std::to_string(i % 97) + "/bundle_" + std::to_string(i) +
                 "@1_assets_all.bundle";
        r.size = 4096 + i * 13;
        if (i % 10 == 0) r.zipPath = "pack" + std::to_string(i % 7) + ".zip";
        list.manifiest.push_back(std::move(r));
    }
    it->second = (folder.Path() / ("AssetBundle" + std::to_string(entries) + ".json")).string();
    std::ofstream out(it->second, std::ios::binary);
    LocalVersionListSerializer serializer;
    serializer.Serialize(out, list);
    return it->second;
}

// The least any reader must do: the bytes into memory, and each entry's lengths walked.
void ReadAndWalk(const std::string& file) {
    {
        const int fd = ::open(file.c_str(), O_RDONLY);
        struct stat facts {};
        ::fstat(fd, &facts);
        const auto size = static_cast<size_t>(facts.st_size);
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd, bytes.get() + got, size - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ::close(fd);
        size_t at = 0;
        auto skipText = [&] {
            uint32_t length = 0;
            for (int shift = 0;; shift += 7) {
                const unsigned char b = bytes[at++];
                length |= static_cast<uint32_t>(b & 0x7F) << shift;
                if ((b & 0x80) == 0) break;
            }
            at += length;
        };
        skipText();
        int32_t count = 0;
        std::memcpy(&count, bytes.get() + at, 4);
        at += 4;
        for (int32_t i = 0; i < count; ++i) {
            skipText();
            skipText();
            at += 4;
            int32_t hasZip = 0;
            std::memcpy(&hasZip, bytes.get() + at, 4);
            at += 4;
            if (hasZip != 0) skipText();
        }
        benchmark::DoNotOptimize(at);
    }
}

void BM_ListRead_Serializer(benchmark::State& state) {
    const std::string& file = ListFile(static_cast<int>(state.range(0)));
    LocalVersionListSerializer serializer;
    bench::TimeAgainst(
        state,
        [&] {
            std::ifstream in(file, std::ios::binary);
            LocalVersionList list = serializer.Deserialize(in);
            benchmark::DoNotOptimize(list.manifiest.data());
        },
        [&] { ReadAndWalk(file); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListRead_ReadAndWalk(benchmark::State& state) {
    const std::string& file = ListFile(static_cast<int>(state.range(0)));
    for (auto _ : state) ReadAndWalk(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ListRead_Serializer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_ListRead_ReadAndWalk)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
