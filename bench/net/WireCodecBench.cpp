// Serialize + Deserialize of one frame against bare RC4 over the same bytes (enciphered and deciphered,
// as the codec does), with OpenSSL's legacy RC4 as a second reference.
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

std::vector<std::uint8_t> Payload(std::int64_t size) {
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(i * 31);
    }
    return payload;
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
    stream.reserve(4 + 8 + static_cast<std::size_t>(state.range(0)));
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
BENCHMARK(BM_Codec_SerializeDeserialize)->Arg(64)->Arg(4096);

void BM_Rc4_Ours(benchmark::State& state) {
    const std::vector<std::uint8_t> key(kKey.begin(), kKey.end());
    std::vector<std::uint8_t> body = Payload(8 + state.range(0));
    for (auto _ : state) {
        Rc4Encrypt::Apply(key, body);
        Rc4Encrypt::Apply(key, body);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Rc4_Ours)->Arg(64)->Arg(4096);

void BM_Rc4_OpenSsl(benchmark::State& state) {
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* defaults = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    if (legacy == nullptr || defaults == nullptr || cipher == nullptr) {
        state.SkipWithError("OpenSSL's legacy RC4 is not available");
        return;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const std::vector<std::uint8_t> key(kKey.begin(), kKey.end());
    std::size_t keySize = key.size();
    const OSSL_PARAM keyLength[] = {OSSL_PARAM_construct_size_t("keylen", &keySize),
                                    OSSL_PARAM_construct_end()};
    std::vector<std::uint8_t> body = Payload(8 + state.range(0));
    int outLength = 0;
    for (auto _ : state) {
        // A fresh key schedule per unit, as the session needs.
        for (int pass = 0; pass < 2; ++pass) {
            EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, 1, keyLength);
            EVP_CipherInit_ex2(ctx, nullptr, key.data(), nullptr, 1, nullptr);
            EVP_CipherUpdate(ctx, body.data(), &outLength, body.data(), static_cast<int>(body.size()));
        }
        benchmark::DoNotOptimize(body.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Rc4_OpenSsl)->Arg(64)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
