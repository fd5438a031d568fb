// The client's wire parts against the local gateway program, over a raw loopback socket: handshake, key
// exchange and one heartbeat, at both RSA key sizes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "net/wire/CircularBuffer.h"
#include "net/wire/Rc4Encrypt.h"
#include "net/wire/RsaEncrypt.h"
#include "net/wire/WNetChannelMessageService.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"
#include "net/wire/WNetTime.h"
#include "net/wire/WNetUtility.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace QV::WNet {
namespace {

using Codec = WNet::Base::Impl::WNetChannelMessageService;
using Encrypt::Impl::Rc4Encrypt;
using Encrypt::Impl::RsaEncrypt;
using Impl::WNetIncomingMessage;
using Impl::WNetOutgoingMessage;
using Bytes = std::vector<std::uint8_t>;

constexpr char kInitialKey[] = "Qv-test-initial-key-0024";
constexpr auto kTimeout = std::chrono::seconds(60);  // a safety net: loopback answers in milliseconds

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// One raw client socket; the received bytes go through the session's ring and length reader.
class RawSession {
  public:
    explicit RawSession(int fd) : fd_(fd), ring_(8192) {}
    ~RawSession() { ::close(fd_); }

    bool Send(const Bytes& bytes) const {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // The next frame body, cut as the channel cuts it; empty on a bad length, a close or the deadline.
    std::optional<Bytes> ReceiveBody(const Codec& codec) {
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (pendingLength_ == 0) pendingLength_ = codec.ReadBodyLength(ring_);
            if (pendingLength_ < 0) return std::nullopt;
            if (pendingLength_ > 0 && ring_.HowManyCanRead() >= pendingLength_) {
                Bytes body = ring_.Read(pendingLength_);
                pendingLength_ = 0;
                return body;
            }
            // Contiguous free space from the write position, as the channel hands it to the socket.
            const int free = ring_.EState() == CircularBuffer::State::ReadAhead
                                 ? ring_.ReadPosition() - ring_.WritePosition()
                                 : ring_.Size() - ring_.WritePosition();
            pollfd p{fd_, POLLIN, 0};
            if (free <= 0 || ::poll(&p, 1, 200) < 0) return std::nullopt;
            if (!(p.revents & POLLIN)) continue;
            const ssize_t got =
                ::recv(fd_, ring_.Array().data() + ring_.WritePosition(), static_cast<std::size_t>(free), 0);
            if (got <= 0) return std::nullopt;
            ring_.MoveWritePosition(static_cast<int>(got));
        }
        return std::nullopt;
    }

  private:
    int fd_;
    CircularBuffer ring_;
    int pendingLength_ = 0;
};

int ConnectLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Handshake, key exchange and one heartbeat; returns the reply's "time".
std::optional<std::int64_t> HandshakeAndHeartbeat(std::uint16_t port) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) {
        ADD_FAILURE() << "cannot connect to the gateway";
        return std::nullopt;
    }
    RawSession session(fd);
    Codec codec;
    Rc4Encrypt rc4;
    codec.SetEncrypt(&rc4);

    // The handshake: a header-less body under the initial key.
    const std::optional<Bytes> handshake = session.ReceiveBody(codec);
    if (!handshake) {
        ADD_FAILURE() << "no handshake";
        return std::nullopt;
    }
    const std::string json = AsText(Rc4Encrypt::Decrypt(AsBytes(kInitialKey), *handshake));
    rapidjson::Document fields;
    fields.Parse(json.c_str());
    if (!fields.IsObject() || !fields.HasMember("s") || !fields["s"].IsInt64() ||
        !fields.HasMember("public_key") || !fields["public_key"].IsString() || !fields.HasMember("v") ||
        !fields["v"].IsString()) {
        ADD_FAILURE() << "the handshake is not {s, public_key, v}";
        return std::nullopt;
    }
    const std::string r = WNetUtility::GetRandomString(12);
    const std::string reply = RsaEncrypt::Encrypt(fields["public_key"].GetString(), r, true);

    Bytes stream;
    WNetOutgoingMessage keyExchange;
    keyExchange.Encode(0, 0, AsBytes(reply));
    EXPECT_TRUE(codec.Serialize(keyExchange, stream));
    rc4.SetKey(std::string(fields["v"].GetString()) + r);
    WNetOutgoingMessage heartbeat;
    heartbeat.Encode(0, 2, AsBytes(R"({"timestamp":)" + std::to_string(WNetTime::ClientNowSeconds()) + "}"));
    EXPECT_TRUE(codec.Serialize(heartbeat, stream));
    EXPECT_TRUE(session.Send(stream));

    const std::optional<Bytes> body = session.ReceiveBody(codec);
    if (!body) {
        ADD_FAILURE() << "no heartbeat reply";
        return std::nullopt;
    }
    WNetIncomingMessage message(WNetIncomingMessageType::Data);
    message.SetBuffer(*body);
    if (!codec.Deserialize(message)) {
        ADD_FAILURE() << "the heartbeat reply does not decode";
        return std::nullopt;
    }
    EXPECT_EQ(0, message.Group());
    EXPECT_EQ(2, message.CMD());
    rapidjson::Document time;
    const std::string text = AsText(message.Data());
    time.Parse(text.c_str());
    if (!time.IsObject() || !time.HasMember("time") || !time["time"].IsInt64()) {
        ADD_FAILURE() << "the heartbeat reply is not {\"time\": T}";
        return std::nullopt;
    }
    return time["time"].GetInt64();
}

TEST(GatewayHandshakeTest, CompletesTheHandshakeWithTheGatewayProgramAndGetsItsTime) {
    for (int bits : {1024, 2048}) {
        SCOPED_TRACE(bits);
        testsupport::TempFolder folder;
        const auto keyFile = folder.Write("initial.key", kInitialKey);
        bool started = false;
        std::optional<std::int64_t> time;
        // The client's clock around the exchange: the gateway's time falls in between, however slow the run.
        std::int64_t before = 0, after = 0;
        // One connection is its bound: the program exits once the test's socket has closed.
        const testsupport::ToolRun run =
            testsupport::RunTool(QVGATEWAY_PATH,
                                 "--key-file " + keyFile.string() + " --rsa-bits " + std::to_string(bits) +
                                     " --max-connections 1 --max-seconds 30",
                                 [&](const std::string& firstLine) {
                                     unsigned port = 0;
                                     started = std::sscanf(firstLine.c_str(), "port %u", &port) == 1;
                                     if (!started) return;
                                     before = WNetTime::ClientNowSeconds();
                                     time = HandshakeAndHeartbeat(static_cast<std::uint16_t>(port));
                                     after = WNetTime::ClientNowSeconds();
                                 });
        ASSERT_TRUE(started) << "the gateway printed no port\n" << run.output;
        EXPECT_EQ(0, run.exitCode) << run.output;
        ASSERT_TRUE(time);
        // A second's slack below: the gateway may read a coarse clock that lags the client's by a tick.
        EXPECT_LE(before - 1, *time);
        EXPECT_GE(after, *time);
    }
}

}  // namespace
}  // namespace QV::WNet
