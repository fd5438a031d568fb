// The package update's check of a downloaded package: the Content-MD5 header decoded, the file's MD5 taken
// in the client's read loop and compared, against OpenSSL's MD5 of the same file in a plain read loop, in the
// same run. Sizes in MiB; the file is in the page cache for both.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "bench/ScratchFolder.h"
#include "download/apk/ApkPackage.h"

namespace {

using QVFramework::Download::ApkPackage;

// The reference: one read loop, one digest, nothing else.
std::string OpensslMd5(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    std::vector<unsigned char> buffer(1 << 20);
    size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        EVP_DigestUpdate(context, buffer.data(), read);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    std::fclose(file);
    return std::string(reinterpret_cast<char*>(digest), length);
}

void BM_ApkVerify(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0)) * 1048576;
    bench::ScratchFolder folder("download-apk-verify");
    const std::string path = (folder.Path() / "package.apk").string();
    {
        std::mt19937_64 random(42);
        std::vector<uint64_t> block(1 << 17);
        std::ofstream out(path, std::ios::binary);
        for (size_t written = 0; written < size; written += block.size() * sizeof(uint64_t)) {
            for (uint64_t& word : block) word = random();
            out.write(
                reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min(size - written, block.size() * sizeof(uint64_t))));
        }
    }
    // The header as a server sends it.
    const std::string md5 = OpensslMd5(path);
    ApkPackage::Digest digest;
    std::copy(md5.begin(), md5.end(), digest.begin());
    const std::string header = ApkPackage::Base64(digest);
    bool verified = true;
    bench::TimeAgainst(
        state,
        [&] {
            const std::optional<ApkPackage::Digest> expected = ApkPackage::ParseContentMd5(header);
            const std::optional<ApkPackage::Digest> actual = ApkPackage::FileDigest(path);
            verified = verified && expected && actual == expected;
            benchmark::DoNotOptimize(verified);
        },
        [&] { benchmark::DoNotOptimize(OpensslMd5(path)); });
    if (!verified) state.SkipWithError("the package did not verify");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_ApkVerify)->Arg(20)->Arg(100)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
