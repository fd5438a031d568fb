// Reading a 500-entry DNS cache file (read, decipher, parse, address rebuild) against DES-CBC deciphering
// the same bytes alone with OpenSSL. The first row times both and prints the ratio.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include "bench/Ratio.h"
#include "engine/content/AtomicFile.h"
#include "net/dns/DnsCacheData.h"
#include "net/dns/DnsSettings.h"

namespace {

using QV::Dns::DnsCacheData;
// DES takes an 8-byte key and CBC an 8-byte IV. The same pair goes into the settings before the
// file is written and into the bare OpenSSL run, so both sides decipher with the same key.
constexpr char kKey[] = "20240607";
constexpr char kIv[] = "70604202";

// The file is written on the first call only; later calls return the stored path. That first call
// also installs the DES settings for the process, so it has to come before the cache is read.
std::filesystem::path CacheFile() {
    static const std::filesystem::path path = [] {
        QV::Dns::DnsSettings keys;
        keys.desKey = kKey;
        keys.desIv = kIv;
        QV::Dns::DnsSettings::Set(keys);
        DnsCacheData data;
        for (int i = 0; i < 500; ++i) {
            const std::string host = "host" + std::to_string(i) + ".game.test";
            // Each entry gets an IPv4 address, an IPv6 address and an alias name. Splitting i by
            // 250 keeps the last octet in range: entry 499 becomes 10.0.1.249.
            data.CacheDataItems[host] = {
                host,
                638'500'000'000'000'000 + i,
                {"10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                 "2001:db8::" + std::to_string(i), "cdn" + std::to_string(i) + ".alias.test"},
                {}};
        }
        // The process id in the directory name keeps benchmark runs going on at the same time from
        // sharing a file.
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("qv-dns-bench-" + std::to_string(::getpid())) / "googleDns.json";
        std::string error;
        if (!DnsCacheData::EncryptSave(data.ToJson(), file, &error)) std::abort();
        return file;
    }();
    return path;
}

// OpenSSL's DES-CBC over the file's bytes, fetched once.
class DesOnly {
  public:
    // The output buffer has one extra 8-byte block because OpenSSL may write up to a block more
    // than the input length during an update. It is sized from sealed_, which must therefore stay
    // declared before it.
    DesOnly() : sealed_(*engine::ReadFile(CacheFile())), plain_(sealed_.size() + 8, '\0') {
        // OpenSSL 3 keeps DES in the legacy provider. Loading a provider explicitly turns off the
        // automatic loading of the default one, so that is loaded as well. If the cipher cannot be
        // fetched, cipher_ stays null and Ok() returns false.
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        cipher_ = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    }
    ~DesOnly() {
        EVP_CIPHER_CTX_free(ctx_);
        EVP_CIPHER_free(cipher_);
    }
    DesOnly(const DesOnly&) = delete;
    DesOnly& operator=(const DesOnly&) = delete;

    bool Ok() const { return cipher_ != nullptr; }
    void Run() {
        int written = 0;
        int last = 0;
        auto* out = reinterpret_cast<unsigned char*>(plain_.data());
        // The 0 selects decryption. Setting the key and IV again on every run restarts the CBC
        // chain, so each run does the same work while reusing one context.
        EVP_CipherInit_ex2(ctx_, cipher_, reinterpret_cast<const unsigned char*>(kKey),
                           reinterpret_cast<const unsigned char*>(kIv), 0, nullptr);
        EVP_CipherUpdate(ctx_, out, &written, reinterpret_cast<const unsigned char*>(sealed_.data()),
                         static_cast<int>(sealed_.size()));
        // The update holds back the last block until its padding can be checked, so the final call
        // writes what remains right after the bytes already produced.
        EVP_CipherFinal_ex(ctx_, out + written, &last);
        benchmark::DoNotOptimize(plain_.data());
    }

  private:
    const std::string sealed_;
    std::string plain_;
    EVP_CIPHER* cipher_ = nullptr;
    EVP_CIPHER_CTX* ctx_ = EVP_CIPHER_CTX_new();
};

void BM_DnsCacheRead_Ours(benchmark::State& state) {
    const std::filesystem::path file = CacheFile();
    DesOnly des;
    if (!des.Ok()) {
        state.SkipWithError("OpenSSL's legacy DES is not available");
        return;
    }
    // The first callable reads the file from disk on every pass, while the second works on bytes
    // already in memory, so the ratio includes file access as well as parsing.
    bench::TimeAgainst(
        state,
        [&] {
            std::string error;
            const std::optional<std::string> text = DnsCacheData::Decrypt(file, &error);
            std::optional<DnsCacheData> data = DnsCacheData::FromJson(*text);
            benchmark::DoNotOptimize(data->CacheDataItems.size());
        },
        [&] { des.Run(); });
}
BENCHMARK(BM_DnsCacheRead_Ours)->UseManualTime();

void BM_DnsCacheRead_DesOnly(benchmark::State& state) {
    DesOnly des;
    if (!des.Ok()) {
        state.SkipWithError("OpenSSL's legacy DES is not available");
        return;
    }
    for (auto _ : state) des.Run();
}
BENCHMARK(BM_DnsCacheRead_DesOnly);

}  // namespace

BENCHMARK_MAIN();
