// Serialize + Deserialize of one frame against bare RC4 over the same body (enciphered, then deciphered, as
// the codec does), with OpenSSL's legacy RC4 as the reference for the cipher itself: each body is keyed
// once, as the session keys every frame afresh. Payloads of 64 B, 4 KiB and 64 KiB. The codec and our RC4
// rows time their reference alternately with themselves in each iteration and print the ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include "bench/Ratio.h"
#include "net/wire/Rc4Encrypt.h"
#include "net/wire/WNetChannelMessageService.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"

namespace {

using QV::WNet::Encrypt::Impl::Rc4Encrypt;
using QV::WNet::Impl::WNetIncomingMessage;
using QV::WNet::Impl::WNetOutgoingMessage;
using QV::WNet::WNet::Base::Impl::WNetChannelMessageService;

constexpr std::string_view kKey = "v0123456789ab";  // "v" + 12 random characters, as a session key
constexpr std::int64_t kHeaderBytes = 8;

std::vector<std::uint8_t> Payload(std::int64_t size) {
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(i * 31);
    }
    return payload;
}

void PayloadSizes(benchmark::internal::Benchmark* b) {
    b->Arg(64)->Arg(4 << 10)->Arg(64 << 10);
}

// OpenSSL's legacy RC4 with the cipher and its key length set once; each body runs only the key schedule
// and the stream, as the codec keys every frame.
class OpenSslRc4 {
  public:
    OpenSslRc4() {
        static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        static OSSL_PROVIDER* defaults = OSSL_PROVIDER_load(nullptr, "default");
        std::size_t keySize = key_.size();
        const OSSL_PARAM keyLength[] = {OSSL_PARAM_construct_size_t("keylen", &keySize),
                                        OSSL_PARAM_construct_end()};
        ok_ = legacy != nullptr && defaults != nullptr && ctx_ != nullptr &&
              EVP_CipherInit_ex2(ctx_, EVP_rc4(), nullptr, nullptr, 1, keyLength) == 1;
    }
    ~OpenSslRc4() { EVP_CIPHER_CTX_free(ctx_); }
    OpenSslRc4(const OpenSslRc4&) = delete;
    OpenSslRc4& operator=(const OpenSslRc4&) = delete;

    bool Ok() const { return ok_; }
    // Enciphers the body, then deciphers it, each keyed afresh.
    void RoundTrip(std::vector<std::uint8_t>& body) {
        const int length = static_cast<int>(body.size());
        int outLength = 0;
        for (int pass = 0; pass < 2; ++pass) {
            EVP_CipherInit_ex2(ctx_, nullptr, key_.data(), nullptr, 1, nullptr);
            EVP_CipherUpdate(ctx_, body.data(), &outLength, body.data(), length);
        }
    }

  private:
    const std::vector<std::uint8_t> key_{kKey.begin(), kKey.end()};
    EVP_CIPHER_CTX* ctx_ = EVP_CIPHER_CTX_new();
    bool ok_ = false;
};

// Ours over the same body the same way.
struct OurRc4 {
    void RoundTrip(std::vector<std::uint8_t>& body) const {
        Rc4Encrypt::Apply(key, body);
        Rc4Encrypt::Apply(key, body);
    }
    const std::vector<std::uint8_t> key{kKey.begin(), kKey.end()};
};

// Serialize into the stream, then Deserialize of the body cut from it.
class CodecRoundTrip {
  public:
    explicit CodecRoundTrip(std::int64_t payloadSize) {
        rc4_.SetKey(kKey);
        codec_.SetEncrypt(&rc4_);
        out_.Encode(1, 2, Payload(payloadSize));
        out_.SetSeq(7);
        stream_.reserve(4 + kHeaderBytes + static_cast<std::size_t>(payloadSize));
    }
    bool Run() {
        stream_.clear();
        codec_.Serialize(out_, stream_);
        // The receive path cuts the body out of its ring into a new array, as here.
        in_.SetBuffer(std::vector<std::uint8_t>(stream_.begin() + 4, stream_.end()));
        const bool ok = codec_.Deserialize(in_);
        benchmark::DoNotOptimize(in_.Data().data());
        return ok;
    }

  private:
    Rc4Encrypt rc4_;
    WNetChannelMessageService codec_;
    WNetOutgoingMessage out_;
    std::vector<std::uint8_t> stream_;
    WNetIncomingMessage in_;
};

// Counter ratio: the codec's time over the bare cipher's on the same body (header and payload).
void BM_Codec_SerializeDeserialize(benchmark::State& state) {
    CodecRoundTrip codec(state.range(0));
    OurRc4 rc4;
    std::vector<std::uint8_t> body = Payload(kHeaderBytes + state.range(0));
    bool ok = true;
    bench::TimeAgainst(
        state, [&] { ok = codec.Run() && ok; },
        [&] {
            rc4.RoundTrip(body);
            benchmark::DoNotOptimize(body.data());
        });
    state.SetBytesProcessed(state.iterations() * state.range(0));
    if (!ok) state.SkipWithError("the codec failed a frame");
}
BENCHMARK(BM_Codec_SerializeDeserialize)->Apply(PayloadSizes)->UseManualTime();

// Counter ratio: our throughput over OpenSSL's on the same body.
void BM_Rc4_Ours(benchmark::State& state) {
    OurRc4 ours;
    OpenSslRc4 openSsl;
    if (!openSsl.Ok()) {
        state.SkipWithError("OpenSSL's legacy RC4 is not available");
        return;
    }
    std::vector<std::uint8_t> body = Payload(kHeaderBytes + state.range(0));
    const bench::Totals seconds = bench::TimeAgainst(
        state,
        [&] {
            ours.RoundTrip(body);
            benchmark::DoNotOptimize(body.data());
        },
        [&] {
            openSsl.RoundTrip(body);
            benchmark::DoNotOptimize(body.data());
        });
    state.SetBytesProcessed(state.iterations() * state.range(0));
    if (seconds.ours > 0) state.counters["ratio"] = seconds.reference / seconds.ours;  // a throughput
}
BENCHMARK(BM_Rc4_Ours)->Apply(PayloadSizes)->UseManualTime();

void BM_Rc4_OpenSsl(benchmark::State& state) {
    OpenSslRc4 openSsl;
    if (!openSsl.Ok()) {
        state.SkipWithError("OpenSSL's legacy RC4 is not available");
        return;
    }
    std::vector<std::uint8_t> body = Payload(kHeaderBytes + state.range(0));
    for (auto _ : state) {
        openSsl.RoundTrip(body);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Rc4_OpenSsl)->Apply(PayloadSizes);

}  // namespace

BENCHMARK_MAIN();
