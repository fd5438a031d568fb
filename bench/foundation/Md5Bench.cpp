// QVUtility::MD5Hash (the digest behind upload signatures and file checks, as upper-case hexadecimal) of
// 256 different texts of 64 B, 1 KiB and 64 KiB, against OpenSSL's one-shot EVP_Digest of the same texts
// into a buffer. Both run in every iteration, so the ratio counter (our throughput over OpenSSL's) compares
// them under the same load; "ratio_fetched" compares against EVP_Digest with MD5 fetched once beforehand,
// which spares OpenSSL the fetch that EVP_md5() makes for every digest.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "frame/util/QVUtility.h"

namespace {

constexpr size_t kTexts = 256;

std::vector<std::string> Texts(size_t size) {
    std::vector<std::string> texts(kTexts);
    uint32_t seed = 7;
    for (std::string& text : texts) {
        text.resize(size);
        for (char& c : text) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(0x20 + (seed >> 16) % 95);  // printable, as signing texts and paths are
        }
    }
    return texts;
}

void BM_MD5Hash(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::vector<std::string> texts = Texts(size);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    EVP_Digest(texts[0].data(), size, digest, &digestSize, EVP_md5(), nullptr);
    if (QVFramework::QVUtility::MD5Hash(texts[0]).size() != digestSize * 2) {
        state.SkipWithError("digest sizes differ");
        return;
    }
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    double ours = 0;
    double reference = 0;
    double fetched = 0;
    for (auto _ : state) {
        const double oursRun = bench::Seconds([&] {
            for (const std::string& text : texts) {
                std::string hex = QVFramework::QVUtility::MD5Hash(text);
                benchmark::DoNotOptimize(hex);
            }
        });
        const double referenceRun = bench::Seconds([&] {
            for (const std::string& text : texts) {
                EVP_Digest(text.data(), text.size(), digest, &digestSize, EVP_md5(), nullptr);
                benchmark::DoNotOptimize(digest);
            }
        });
        fetched += bench::Seconds([&] {
            for (const std::string& text : texts) {
                EVP_Digest(text.data(), text.size(), digest, &digestSize, md5, nullptr);
                benchmark::DoNotOptimize(digest);
            }
        });
        state.SetIterationTime(oursRun);
        ours += oursRun;
        reference += referenceRun;
    }
    EVP_MD_free(md5);
    const double digests = static_cast<double>(state.iterations()) * kTexts;
    state.counters["ours_ns"] = ours / digests * 1e9;
    state.counters["openssl_ns"] = reference / digests * 1e9;
    state.counters["openssl_fetched_ns"] = fetched / digests * 1e9;
    state.counters["ratio"] = reference / ours;
    state.counters["ratio_fetched"] = fetched / ours;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTexts * size));
}
BENCHMARK(BM_MD5Hash)->ArgName("bytes")->Arg(64)->Arg(1024)->Arg(64 * 1024)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
