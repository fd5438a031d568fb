// Serialize + Deserialize of one frame against bare RC4 over the same body (enciphered, then deciphered, as
// the codec does), with OpenSSL's legacy RC4 as the reference for the cipher itself: each body is keyed
// once, as the session keys every frame afresh. Payloads of 64 B, 4 KiB and 64 KiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include <openssl/evp.h>
#include <openssl/provider.h>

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

void BM_Codec_SerializeDeserialize(benchmark::State& state) {
    Rc4Encrypt rc4;
    rc4.SetKey(kKey);
    WNetChannelMessageService codec;
    codec.SetEncrypt(&rc4);
    WNetOutgoingMessage out;
    out.Encode(1, 2, Payload(state.range(0)));
    out.SetSeq(7);
    std::vector<std::uint8_t> stream;
    stream.reserve(4 + kHeaderBytes + static_cast<std::size_t>(state.range(0)));
    WNetIncomingMessage in;
    for (auto _ : state) {
        stream.clear();
        codec.Serialize(out, stream);
        // The receive path cuts the body out of its ring into a new array, as here.
        in.SetBuffer(std::vector<std::uint8_t>(stream.begin() + 4, stream.end()));
        const bool ok = codec.Deserialize(in);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(in.Data().data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Codec_SerializeDeserialize)->Apply(PayloadSizes);

void BM_Rc4_Ours(benchmark::State& state) {
    const std::vector<std::uint8_t> key(kKey.begin(), kKey.end());
    std::vector<std::uint8_t> body = Payload(kHeaderBytes + state.range(0));
    for (auto _ : state) {
        Rc4Encrypt::Apply(key, body);
        Rc4Encrypt::Apply(key, body);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Rc4_Ours)->Apply(PayloadSizes);

void BM_Rc4_OpenSsl(benchmark::State& state) {
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* defaults = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const std::vector<std::uint8_t> key(kKey.begin(), kKey.end());
    std::size_t keySize = key.size();
    const OSSL_PARAM keyLength[] = {OSSL_PARAM_construct_size_t("keylen", &keySize),
                                    OSSL_PARAM_construct_end()};
    // The cipher and its key length are set once; each body below only runs the key schedule.
    if (legacy == nullptr || defaults == nullptr ||
        EVP_CipherInit_ex2(ctx, EVP_rc4(), nullptr, nullptr, 1, keyLength) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        state.SkipWithError("OpenSSL's legacy RC4 is not available");
        return;
    }
    std::vector<std::uint8_t> body = Payload(kHeaderBytes + state.range(0));
    const int bodyLength = static_cast<int>(body.size());
    int outLength = 0;
    for (auto _ : state) {
        EVP_CipherInit_ex2(ctx, nullptr, key.data(), nullptr, 1, nullptr);
        EVP_CipherUpdate(ctx, body.data(), &outLength, body.data(), bodyLength);
        EVP_CipherInit_ex2(ctx, nullptr, key.data(), nullptr, 1, nullptr);
        EVP_CipherUpdate(ctx, body.data(), &outLength, body.data(), bodyLength);
        benchmark::DoNotOptimize(body.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Rc4_OpenSsl)->Apply(PayloadSizes);

}  // namespace

BENCHMARK_MAIN();
