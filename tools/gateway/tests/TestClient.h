#pragma once
// A blocking loopback client speaking the session from the client's side, built on the gateway's codec,
// for the gateway's own tests. Every read waits at most its timeout.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <rapidjson/document.h>

#include "tools/gateway/GatewayCodec.h"

namespace gateway::test {

using namespace std::chrono_literals;

inline constexpr std::string_view kInitialKey = "0123456789abcdefghijklmn";
inline constexpr auto kReadTimeout = 60s;  // a safety net: loopback answers in milliseconds

// RSA PKCS#1 v1.5 under a "PUBLIC KEY" PEM, Base64: what the client puts in its key exchange.
inline std::string EncryptForKeyExchange(const std::string& pem, std::string_view text) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key == nullptr) return {};
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    std::string out;
    std::size_t size = 0;
    if (ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_encrypt(ctx, nullptr, &size, AsBytes(text).data(), text.size()) == 1) {
        Bytes cipher(size);
        if (EVP_PKEY_encrypt(ctx, cipher.data(), &size, AsBytes(text).data(), text.size()) == 1) {
            cipher.resize(size);
            out = Base64Encode(cipher);
        }
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return out;
}

class TestClient {
  public:
    TestClient() = default;
    ~TestClient() { Close(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // 0 on success, else the errno of the connect.
    int Connect(const std::string& address, std::uint16_t port) {
        const bool v6 = address.find(':') != std::string::npos;
        fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        int rc;
        if (v6) {
            sockaddr_in6 to{};
            to.sin6_family = AF_INET6;
            to.sin6_port = htons(port);
            ::inet_pton(AF_INET6, address.c_str(), &to.sin6_addr);
            rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
        } else {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
            rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        return rc == 0 ? 0 : errno;
    }

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool Readable(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
    }

    // Exactly n bytes; empty on a timeout, the peer's close or an error (then LastError() tells which:
    // 0 for a close, ETIMEDOUT, or the errno).
    std::optional<Bytes> ReadExactly(std::size_t n, std::chrono::milliseconds timeout = kReadTimeout) {
        Bytes out;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out.size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Readable(left)) {
                lastError_ = ETIMEDOUT;
                return std::nullopt;
            }
            std::uint8_t chunk[4096];
            const ssize_t got = ::recv(fd_, chunk, std::min(sizeof chunk, n - out.size()), 0);
            if (got <= 0) {
                lastError_ = got == 0 ? 0 : errno;
                return std::nullopt;
            }
            out.insert(out.end(), chunk, chunk + got);
        }
        return out;
    }

    // True when the peer ends the stream (close or reset) within the timeout, with nothing before it.
    bool ReadsEnd(std::chrono::milliseconds timeout = kReadTimeout) {
        return !ReadExactly(1, timeout) && lastError_ != ETIMEDOUT;
    }
    int LastError() const { return lastError_; }

    std::optional<Bytes> ReadBody() {
        const std::optional<Bytes> length = ReadExactly(4);
        if (!length) return std::nullopt;
        const std::uint32_t n = (std::uint32_t{(*length)[0]} << 24) | (std::uint32_t{(*length)[1]} << 16) |
                                (std::uint32_t{(*length)[2]} << 8) | (*length)[3];
        return ReadExactly(n);
    }

    // Reads the handshake under the initial key; false when it is not {"s", "public_key", "v"}.
    bool ReadHandshake(std::string_view initialKey = kInitialKey) {
        const std::optional<Bytes> body = ReadBody();
        if (!body) return false;
        const std::string json = AsText(Rc4(initialKey, *body));
        rapidjson::Document d;
        d.Parse(json.c_str());
        if (d.HasParseError() || !d.IsObject() || !d.HasMember("s") || !d["s"].IsInt64() ||
            !d.HasMember("public_key") || !d["public_key"].IsString() || !d.HasMember("v") ||
            !d["v"].IsString())
            return false;
        sessionId_ = d["s"].GetInt64();
        publicKey_ = d["public_key"].GetString();
        v_ = d["v"].GetString();
        return true;
    }

    void SendKeyExchange(std::string_view r = "123456789abc") {
        SendRaw(EncodeFrame({}, AsBytes(EncryptForKeyExchange(publicKey_, r)), ""));
        key_ = v_ + std::string(r);
    }

    // A frame under the session key, or any header the test wants to get wrong.
    void SendFrame(const FrameHeader& header, std::string_view payload) {
        SendRaw(EncodeFrame(header, AsBytes(payload), key_));
    }
    void Send(std::uint8_t group, std::uint8_t cmd, std::uint32_t seq, std::string_view payload) {
        FrameHeader header;
        header.group = group;
        header.cmd = cmd;
        header.seq = seq;
        SendFrame(header, payload);
    }

    void SendRaw(const Bytes& bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // The next server frame, deciphered with the session key.
    std::optional<SplitFrame> ReadFrame() {
        const std::optional<Bytes> body = ReadBody();
        if (!body) return std::nullopt;
        return SplitBody(Rc4(key_, *body));
    }

    // Connect, handshake and key exchange in one.
    bool Open(std::uint16_t port, const std::string& address = "127.0.0.1") {
        return Connect(address, port) == 0 && ReadHandshake() && (SendKeyExchange(), true);
    }

    std::int64_t SessionId() const { return sessionId_; }
    const std::string& PublicKey() const { return publicKey_; }
    const std::string& V() const { return v_; }
    const std::string& Key() const { return key_; }

  private:
    int fd_ = -1;
    int lastError_ = 0;
    std::int64_t sessionId_ = 0;
    std::string publicKey_;
    std::string v_;
    std::string key_;
};

}  // namespace gateway::test
