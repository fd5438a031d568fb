// The deep check as the client runs it: the resource-manager module hashes every file under the read-write
// root on the shared pool (ThreadedRunner's parallel loop, the stream MD5) and applies the results on the
// main thread, against a parallel loop of OpenSSL's MD5 over the same files with read(2), on as many threads.
// 200 and 2,000 files of 512 KiB (100 MiB and 1 GiB), in memory (/dev/shm) so the disk is not measured.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/Ratio.h"
#include "download/lists/UpdatableVersionList.h"
#include "download/lists/UpdatableVersionSerializer.h"
#include "download/resource/IResourceHelper.h"
#include "download/resource/ResourceManager.h"
#include "engine/core/Log.h"
#include "frame/util/QVUtility.h"

namespace {

namespace fs = std::filesystem;
using namespace QVFramework;
using namespace QVFramework::Download;

constexpr size_t kFileBytes = 512 * 1024;

fs::path Base() {
    return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
}

std::string Prefix() {
    return "qv-deepcheck-bench-" + std::to_string(::getpid());
}

// The remote list from memory (it names every file, so nothing is deleted or queued); no shipped list.
class ListHelper final : public IResourceHelper {
  public:
    std::string remoteUri;
    std::string remoteBytes;
    void LoadBytes(const std::string& uri, const LoadBytesCallbacks& callbacks, std::any userData) override {
        if (uri == remoteUri)
            callbacks.LoadBytesSuccessCallback()(uri, remoteBytes, 0, userData);
        else if (callbacks.LoadBytesFailureCallback())
            callbacks.LoadBytesFailureCallback()(uri, "absent", userData);
    }
};

struct Root {
    fs::path folder;
    std::vector<std::string> files;
    ListHelper helper;
};

Root& RootOf(int files) {
    static std::map<int, Root> roots;
    auto [it, added] = roots.try_emplace(files);
    Root& root = it->second;
    if (!added) return root;
    root.folder = Base() / (Prefix() + "-" + std::to_string(files));
    fs::create_directories(root.folder);
    UpdatableVersionList list;
    list.version = "1.0.0";
    std::string bytes(kFileBytes, '\0');
    for (int i = 0; i < files; ++i) {
        for (size_t b = 0; b < bytes.size(); b += 61) bytes[b] = static_cast<char>(i + static_cast<int>(b));
        const std::string name =
            "group" + std::to_string(i % 23) + "/bundle_" + std::to_string(i) + ".bundle";
        const fs::path path = root.folder / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        root.files.push_back(path.string());
        Resource r;
        r.path = name;
        std::istringstream in(bytes);
        r.md5 = QVUtility::MD5Hash(in);
        r.size = static_cast<int32_t>(bytes.size());
        r.priority = 1 + i % 3;
        list.manifiest.push_back(std::move(r));
    }
    std::ostringstream out;
    UpdatableVersionSerializer().Serialize(out, list);
    root.helper.remoteBytes = out.str();
    root.helper.remoteUri = "file://" + root.folder.string() + "/StageworkVersion.dat";
    return root;
}

void Cleanup() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Base(), error))
        if (entry.path().filename().string().starts_with(Prefix())) fs::remove_all(entry.path(), error);
}

// The module's deep check, from the call to the completion drained on this (the main) thread.
void DeepCheck(ResourceManager& module) {
    module.SetupResourceUpdater();
    bool ended = false;
    module.DeepCheckResources("m", [&](bool success, int32_t, int32_t removed, int32_t updates, auto...) {
        if (!success || removed != 0 || updates != 0) throw std::runtime_error("the deep check went wrong");
        ended = true;
    });
    // The main thread runs frames meanwhile, not a busy loop: it looks for the completion every 200 us.
    while (!ended) {
        module.Update(0, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::string Md5File(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    static thread_local std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xf];
    }
    return text;
}

// The same files on the calling thread and (cores - 1) more, as the pool's parallel loop uses.
void ReferenceLoop(const std::vector<std::string>& files) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<size_t> next{0};
    std::vector<std::string> digests(files.size());
    const auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++) digests[i] = Md5File(files[i]);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    benchmark::DoNotOptimize(digests.data());
}

void BM_DeepCheck(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    Root& root = RootOf(static_cast<int>(state.range(0)));
    ResourceManager module;
    module.SetReadOnlyPath(root.folder.string() + "-shipped");
    module.SetReadWritePath(root.folder.string());
    module.SetResourceHelper(&root.helper);
    bench::TimeAgainst(
        state, [&] { DeepCheck(module); }, [&] { ReferenceLoop(root.files); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) *
                            static_cast<int64_t>(kFileBytes));
    module.Shutdown();
}
BENCHMARK(BM_DeepCheck)->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Cleanup();
    return 0;
}
