// 10 000 frames of 1 KiB from the local gateway over loopback: through the network thread, TCPConnection and
// its channel into the application queue, against a plain blocking recv loop that only cuts the same frames
// from its own session with the same gateway. Each run starts when the client asks for the frames and ends
// when the last one is in hand; the handshake is outside the timing. Counter frames_per_second; the first row
// runs the plain loop too, in turns, and prints the ratio.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "bench/Ratio.h"
#include "bench/net/BenchGateway.h"
#include "net/client/TCPChannelService.h"
#include "net/session/TCPConnection.h"
#include "net/wire/Rc4Encrypt.h"
#include "net/wire/RsaEncrypt.h"
#include "net/wire/WNetChannelMessageService.h"
#include "net/wire/WNetOutgoingMessage.h"
#include "net/wire/WNetUtility.h"

namespace {

using namespace QV::WNet;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// A scripted gateway peer answers one trigger frame with kFrames frames, and two clients drain it:
// ChannelSession through the channel service, RawSession through its own blocking socket. Each
// must have its session up first, through Connect or Handshake, and only then sends the trigger
// and counts frames until kFrames are in. The trigger's group and cmd tie the gateway's script to
// both clients. A failed step comes back as false or a short count, which the benchmark functions
// turn into a skipped row.
constexpr char kInitialKey[] = "Qv-session-bench-key-024";
constexpr int kFrames = 10000;
constexpr std::size_t kFrameBytes = 1024;
constexpr std::uint8_t kTriggerGroup = 9;
constexpr std::uint8_t kTriggerCmd = 9;
// Applied once to connecting and once more to receiving on the channel side, so a stalled gateway
// ends in a short count instead of an endless wait.
constexpr auto kDeadline = std::chrono::seconds(60);

// A view, not a copy: the text must outlive the span. A temporary string passed in a call lives
// until that full expression ends.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The gateway answers the trigger frame with the 10 000 frames, each on its own write.
std::unique_ptr<gateway::GatewayPeer> StartGateway() {
    gateway::GatewayScript script;
    script.initialKey = kInitialKey;
    gateway::Step flood;
    flood.on = gateway::Step::On::Frame;
    flood.group = kTriggerGroup;
    flood.cmd = kTriggerCmd;
    // One action repeated for each frame, 10 000 x 1024 = 10 240 000 payload bytes per trigger.
    // The replies carry group 2, which ChannelSession::Receive counts by.
    flood.actions.assign(kFrames, gateway::Action::Send(2, 1, std::string(kFrameBytes, 'p')));
    script.defaultConnection.steps.push_back(std::move(flood));
    script.defaultConnection.heartbeat = gateway::ConnectionScript::Heartbeat::Answer;
    return bench::StartGateway(std::move(script));
}

// A raw socket with the client's wire parts for the handshake, then a blocking recv loop.
class RawSession {
  public:
    explicit RawSession(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // The codec gets the address of rc4_ while that has no key yet; Handshake sets the key
        // later. rc4_ is declared before codec_, so it is destroyed after it.
        codec_.SetEncrypt(&rc4_);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        // With Nagle's algorithm off, the small trigger frame leaves at once instead of waiting
        // for an acknowledgement.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A constructor has no result to return, so a failed connect is kept here and reported by
        // Handshake.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawSession() { ::close(fd_); }

    // Deciphers the gateway's first body with kInitialKey, takes public_key and v from its JSON,
    // and answers with a random r under that RSA key. The session key is v followed by r: a v of 2
    // characters and the 12 of r give a key of 14.
    bool Handshake() {
        if (!connected_) return false;
        const std::optional<Bytes> body = NextBody();
        if (!body) return false;
        const Bytes plain = Encrypt::Impl::Rc4Encrypt::Decrypt(AsBytes(kInitialKey), *body);
        rapidjson::Document fields;
        fields.Parse(reinterpret_cast<const char*>(plain.data()), plain.size());
        if (!fields.IsObject() || !fields.HasMember("public_key") || !fields.HasMember("v")) return false;
        const std::string r = WNetUtility::GetRandomString(12);
        Impl::WNetOutgoingMessage reply;
        reply.Encode(0, 0,
                     AsBytes(Encrypt::Impl::RsaEncrypt::Encrypt(fields["public_key"].GetString(), r, true)));
        Bytes stream;
        if (!codec_.Serialize(reply, stream)) return false;
        // The reply is serialized before this key is set, because the gateway can't form the same
        // key until it has read r from that reply.
        rc4_.SetKey(std::string(fields["v"].GetString()) + r);
        return SendAll(stream);
    }

    bool SendTrigger() {
        Impl::WNetOutgoingMessage trigger;
        trigger.Encode(kTriggerGroup, kTriggerCmd, AsBytes("go"));
        // Counted up before use, so the first trigger of a session carries 1.
        trigger.SetSeq(++seq_);
        Bytes stream;
        return codec_.Serialize(trigger, stream) && SendAll(stream);
    }

    // Cuts frames until `count` are in hand; false on a close or a bad length.
    bool CutFrames(int count) {
        int cut = 0;
        while (cut < count) {
            // Bodies are counted but neither deciphered nor checked, so a frame of any group
            // counts towards the total.
            if (!NextBody()) return false;
            ++cut;
        }
        return true;
    }

  private:
    bool SendAll(const Bytes& bytes) const {
        // One call must take the whole buffer; a short count is treated as failure, not resumed.
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // The next frame body; the bytes after it stay for the next call.
    std::optional<Bytes> NextBody() {
        for (;;) {
            // The bytes from begin_ to end_ are received but not yet cut. A length of 1032 needs 4
            // + 1032 = 1036 of them; with only 1000 there, the code falls through to recv and
            // tries again.
            if (end_ - begin_ >= 4) {
                std::uint32_t length = 0;
                // Copied out because begin_ can fall on any address, while a direct 32-bit read
                // needs alignment. The prefix is in network byte order.
                std::memcpy(&length, buffer_.data() + begin_, 4);
                length = ntohl(length);
                // Zero, or more than 16 777 216, is taken as a broken stream, from which no later
                // frame boundary could be found.
                if (length == 0 || length > (1u << 24)) return std::nullopt;
                if (end_ - begin_ >= 4 + length) {
                    Bytes body(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_ + 4),
                               buffer_.begin() + static_cast<std::ptrdiff_t>(begin_ + 4 + length));
                    begin_ += 4 + length;
                    return body;
                }
            }
            // Reached only when no whole frame is left, so frames that arrived together are cut
            // without moving bytes. The partial frame goes to the front to give recv the rest of
            // the buffer; memmove is needed because source and target can overlap.
            if (begin_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
                end_ -= begin_;
                begin_ = 0;
            }
            const ssize_t got = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
            // Zero is the peer's orderly close and a negative value an error; both end the
            // session's reading.
            if (got <= 0) return std::nullopt;
            end_ += static_cast<std::size_t>(got);
        }
    }

    int fd_;
    bool connected_ = false;
    Encrypt::Impl::Rc4Encrypt rc4_;
    WNet::Base::Impl::WNetChannelMessageService codec_;
    std::uint32_t seq_ = 0;
    // At 1036 bytes a frame, one full buffer holds 63 whole frames and the start of another.
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(64 * 1024);
    // begin_ <= end_ <= buffer_.size() holds between calls; both return to the front when NextBody
    // compacts.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// The client's session "Bench" on the service: connected outside the timing, then the frames asked for and
// read off the application queue.
class ChannelSession {
  public:
    // The service is given a factory that makes a TCPConnection from a configuration, and is
    // started here, before Connect can be called.
    explicit ChannelSession(std::uint16_t port)
        : port_(port), service_([](const WNetConnectConfiguration& configuration) {
              return std::make_shared<TCPService::TCPConnection>(configuration);
          }) {
        WNetConfiguration threadConfiguration;
        threadConfiguration.SetThreadName("WNetTCPService");
        service_.Start(threadConfiguration);
    }
    ~ChannelSession() { service_.Shutdown(); }
    ChannelSession(const ChannelSession&) = delete;
    ChannelSession& operator=(const ChannelSession&) = delete;

    void Connect() {
        WNetConnectConfiguration configuration(WNetServiceType::TCPService, "Bench");
        configuration.SetInitializeExchangeRc4Key(kInitialKey);
        service_.Connect(configuration, *IPAddress::Parse("127.0.0.1"), port_);
        // Connect returns nothing, even when this deadline passes; a session that never came up
        // shows later as too few frames in Receive.
        const auto connectDeadline = Clock::now() + kDeadline;
        while (service_.GetConnectStatus("Bench") != WNetConnectStatus::Connected &&
               Clock::now() < connectDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Close() { service_.Close("Bench"); }
    // The frames received of kFrames.
    int Receive() {
        // The request is sent inside Receive, so its trip to the gateway belongs to the measured
        // time.
        service_.Send("Bench", kTriggerGroup, kTriggerCmd, AsBytes("go"));
        int received = 0;
        const auto deadline = Clock::now() + kDeadline;
        while (received < kFrames && Clock::now() < deadline) {
            std::unique_ptr<IWNetIncomingMessage> message = service_.ReadMessageAsync("Bench");
            if (!message) {
                // Null means no message is ready yet. Yielding gives up the processor without
                // adding a fixed sleep to the measured time.
                std::this_thread::yield();
                continue;
            }
            // Messages of other types or groups are taken off the queue but not counted.
            if (message->MessageType() == WNetIncomingMessageType::Data && message->Group() == 2) ++received;
            benchmark::DoNotOptimize(message->Data().data());
        }
        return received;
    }

  private:
    const std::uint16_t port_;
    TCPService::TCPChannelService service_;
};

void BM_Session_ThroughChannel(benchmark::State& state) {
    auto peer = StartGateway();
    if (!peer) {
        state.SkipWithError("the gateway did not start");
        return;
    }
    // Declared after peer, so the channel and the raw session are both destroyed before the
    // gateway goes away.
    ChannelSession channel(peer->Port());
    std::unique_ptr<RawSession> raw;
    bool connected = false;
    bool ok = true;
    // In these lambdas ok stands last in each condition, so the work still runs after an earlier
    // failure, and one false stays false to the end.
    bench::TimeAgainst(
        state, [&] { ok = channel.Receive() == kFrames && ok; },
        [&] { ok = raw->SendTrigger() && raw->CutFrames(kFrames) && ok; },
        [&] {
            // There is nothing to close the first time. Later the old session goes before Connect
            // uses the name "Bench" again.
            if (connected) channel.Close();
            channel.Connect();
            connected = true;
            // The new raw session connects before the assignment destroys the old one and closes
            // its socket.
            raw = std::make_unique<RawSession>(peer->Port());
            ok = raw->Handshake() && ok;
        });
    if (connected) channel.Close();
    if (!ok) state.SkipWithError("no handshake or frames missing");
    // The library multiplies this by the iterations before dividing by the time: five iterations
    // count 50 000 frames.
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Session_PlainRecvLoop(benchmark::State& state) {
    auto peer = StartGateway();
    if (!peer) {
        state.SkipWithError("the gateway did not start");
        return;
    }
    double seconds = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        RawSession session(peer->Port());
        if (!session.Handshake()) {
            state.SkipWithError("no handshake");
            break;
        }
        // The clock starts after connecting and the handshake, which happen anew in every
        // iteration.
        const auto start = Clock::now();
        const bool cut = session.SendTrigger() && session.CutFrames(kFrames);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        if (!cut) {
            state.SkipWithError("frames missing");
            break;
        }
        // Only complete runs are added, so frames and seconds describe the same work.
        seconds += elapsed;
        frames += kFrames;
    }
    // Seconds stay zero when no run completed, and the division is then left out.
    if (seconds > 0) state.counters["frames_per_second"] = static_cast<double>(frames) / seconds;
}

BENCHMARK(BM_Session_ThroughChannel)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Session_PlainRecvLoop)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
