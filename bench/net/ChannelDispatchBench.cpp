// A script channel's Update (async read, as the scripts open their channels) handing 1000 queued data
// messages to a script onReceive, over the real TCP service, its network thread and TCPConnection, against
// the local gateway on loopback that echoes what the client sent; the reference calls the same script
// function 1000 times from C++ with the same (group, cmd, bytes).
//
// Each iteration first sends 1000 messages and waits, untimed, until all their echoes sit in the channel's
// queue; then it times one Update. Every received frame takes a message from the connection's pool, whose
// capacity the bench raises to hold a whole burst, so the pool's count tells when the burst is in (and the
// heartbeat is off, so nothing else takes one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/net/BenchGateway.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "net/client/TCPChannelService.h"
#include "net/client/WNetClient.h"
#include "net/script/WNetChannel.h"
#include "net/script/WNetManager.h"
#include "net/session/TCPConnection.h"
#include "net/wire/WNetSettings.h"
#include "net/wrap_Net.h"

namespace {

using namespace QV::WNet;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 1000;
constexpr const char* kId = "bench";
constexpr char kInitialKey[] = "Qv-channel-bench-key-024";
constexpr auto kDeadline = std::chrono::seconds(30);

// Payloads of a few sizes, with zero bytes inside, as game messages carry them.
std::vector<std::string> Payloads() {
    std::vector<std::string> payloads;
    for (int i = 0; i < kMessages; ++i) {
        std::string bytes(static_cast<size_t>(16 + i % 48), '\0');
        for (size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<char>((i * 31 + j * 7) & 0xff);
        payloads.push_back(std::move(bytes));
    }
    return payloads;
}

std::uint8_t Group(int i) {
    return static_cast<std::uint8_t>(1 + i % 4);
}
std::uint8_t Cmd(int i) {
    return static_cast<std::uint8_t>(i % 256);
}

constexpr const char* kScript = R"(
received = 0
function onReceive(group, cmd, data) received = received + 1 end
channel:AddLuaOnReceiveListener(onReceive)
)";

// The process registry on a real TCP service, a manager, one channel connected to the gateway and an
// environment whose script listens on it.
class Setup {
  public:
    Setup() {
        WNetSettings settings;
        settings.initializeExchangeRc4Key = kInitialKey;
        WNetSettings::Set(settings);
        if (!StartGateway()) return;
        WNetClient::Instance().SetServiceProvider(WNetServiceType::TCPService, [this] {
            return std::make_shared<TCPService::TCPChannelService>(
                [this](const WNetConnectConfiguration& configuration) {
                    WNetConnectConfiguration sized = configuration;
                    sized.SetMessagePoolCapacity(4 * kMessages);
                    sized.SetEnableHeartBeat(false);  // only echoes take messages from the pool
                    auto connection = std::make_shared<TCPService::TCPConnection>(sized);
                    std::lock_guard lock(mutex_);
                    connection_ = connection;
                    return connection;
                });
        });
        manager_ = QV::WNetManager::Create();
        manager_->Init();
        channel_ = manager_->CreateSocketChannel(kId, true);
        QV::RegisterNetScriptClasses(env_);
        env_.Global().Set("channel", channel_);
        env_.DoString(kScript, "bench");
        channel_->Connect("127.0.0.1", peer_->Port());
        const auto deadline = Clock::now() + kDeadline;
        while (channel_->LastConnectStatus() != WNetConnectStatus::Connected && Clock::now() < deadline) {
            channel_->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ok_ = channel_->LastConnectStatus() == WNetConnectStatus::Connected;
    }
    ~Setup() {
        {
            std::lock_guard lock(mutex_);
            connection_.reset();  // the service closes and releases it on its own thread
        }
        if (manager_) manager_->Destroy();
        WNetClient::Instance().SetServiceProvider(
            WNetServiceType::TCPService, [] { return std::make_shared<TCPService::TCPChannelService>(); });
        WNetSettings::Clear();
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

    bool Ok() const { return ok_; }
    QV::WNetChannel& Channel() { return *channel_; }
    binding::LuaEnv& Env() { return env_; }

    // Sends the burst and returns once every echo is in the channel's queue; false past the deadline.
    bool Fill(const std::vector<std::string>& payloads) {
        const int poolBefore = PoolCount();
        SendBurst(payloads);
        const auto deadline = Clock::now() + kDeadline;
        while (PoolCount() > poolBefore - kMessages) {
            if (Clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        // The last frames were cut from the socket; two passes of the network thread later they have
        // moved from its receive queue to the channel's. A blocking command returns within its pass.
        WNetClient::Instance().GetConnectStatus(kId);
        WNetClient::Instance().GetConnectStatus(kId);
        return true;
    }

    // Waits until the messages handed back have reached the pool again: a blocking command runs after
    // every command queued before it.
    void Settle() { WNetClient::Instance().GetConnectStatus(kId); }

    // Fills the pool once, so that each later burst shows as the pool emptying: a burst drained only once
    // the gateway has echoed all of it (and the echoes have had time to land), so that no message is
    // reused within it.
    bool WarmUp(const std::vector<std::string>& payloads) {
        for (int attempt = 0; attempt < 5 && PoolCount() < kMessages; ++attempt) {
            ResetReceived();
            SendBurst(payloads);
            const std::size_t sent = static_cast<std::size_t>(kMessages) * (attempt + 1);
            if (!peer_->WaitFor([sent](const gateway::GatewayRecord& r) { return DataFrames(r) >= sent; },
                                kDeadline))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto deadline = Clock::now() + kDeadline;
            while (Received() < kMessages && Clock::now() < deadline) {
                channel_->Update();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            Settle();
        }
        return PoolCount() >= kMessages;
    }

    std::int64_t Received() { return env_.Global().Get<std::int64_t>("received"); }
    void ResetReceived() { env_.Global().Set("received", 0); }

  private:
    void SendBurst(const std::vector<std::string>& payloads) {
        for (int i = 0; i < kMessages; ++i) {
            const std::string& p = payloads[static_cast<size_t>(i)];
            channel_->Send(std::span(reinterpret_cast<const std::uint8_t*>(p.data()), p.size()), Group(i),
                           Cmd(i));
        }
    }

    static std::size_t DataFrames(const gateway::GatewayRecord& record) {
        std::size_t count = 0;
        for (const gateway::ReceivedFrame& frame : record.frames) count += frame.group != 0 ? 1 : 0;
        return count;
    }

    bool StartGateway() {
        gateway::GatewayScript script;
        script.initialKey = kInitialKey;
        peer_ = bench::StartGateway(std::move(script));
        return peer_ != nullptr;
    }

    int PoolCount() {
        std::lock_guard lock(mutex_);
        return connection_ ? connection_->IncomingPoolCount() : 0;
    }

    bool ok_ = false;
    std::unique_ptr<gateway::GatewayPeer> peer_;
    std::mutex mutex_;
    std::shared_ptr<TCPService::TCPConnection> connection_;  // guarded by mutex_
    std::shared_ptr<QV::WNetManager> manager_;
    std::shared_ptr<QV::WNetChannel> channel_;
    binding::LuaEnv env_;
};

// The reference: the same script function called 1000 times with the same arguments; microseconds.
double TimeLuaCalls(const binding::LuaFunction& onReceive, const std::vector<std::string>& payloads) {
    const auto start = Clock::now();
    for (int i = 0; i < kMessages; ++i)
        onReceive.Call(int{Group(i)}, int{Cmd(i)}, std::string_view(payloads[static_cast<size_t>(i)]));
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Counter ratio: the drain's time over the reference's, each also run right after every drain, so that
// both meet the same load.
void BM_ChannelUpdate_TcpService(benchmark::State& state) {
    Setup setup;
    const std::vector<std::string> payloads = Payloads();
    if (!setup.Ok() || !setup.WarmUp(payloads)) {
        state.SkipWithError("no session with the gateway");
        return;
    }
    const binding::LuaFunction onReceive = setup.Env().Global().GetFunction("onReceive");
    double drainMicroseconds = 0;
    double referenceMicroseconds = 0;
    for (auto _ : state) {
        setup.ResetReceived();
        if (!setup.Fill(payloads)) {
            state.SkipWithError("the echoes did not arrive");
            break;
        }
        const auto start = Clock::now();
        setup.Channel().Update();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (setup.Received() != kMessages) {
            state.SkipWithError("Update did not hand over the whole burst");
            break;
        }
        setup.Settle();
        drainMicroseconds += seconds * 1e6;
        referenceMicroseconds += TimeLuaCalls(onReceive, payloads);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    if (referenceMicroseconds > 0) state.counters["ratio"] = drainMicroseconds / referenceMicroseconds;
}
BENCHMARK(BM_ChannelUpdate_TcpService)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_LuaCall_FromCpp(benchmark::State& state) {
    Setup setup;  // the same environment and script function as the channel's
    const std::vector<std::string> payloads = Payloads();
    const binding::LuaFunction onReceive = setup.Env().Global().GetFunction("onReceive");
    for (auto _ : state) state.SetIterationTime(TimeLuaCalls(onReceive, payloads) / 1e6);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_LuaCall_FromCpp)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
