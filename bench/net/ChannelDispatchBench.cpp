// A channel's Update with async read handing 1000 queued data messages to an empty script onReceive,
// against calling the same script function 1000 times from C++ with the same (group, cmd, bytes).
//
// The channel reads from an in-memory service: a queue of ready messages and a free list they go back to.
// That is the async read's own path (the connection's queue, read on the main thread); what this measures
// is the channel's dispatch and the crossing into the script, not the network thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "net/client/IWNetChannelService.h"
#include "net/client/TCPChannelService.h"
#include "net/client/WNetClient.h"
#include "net/script/WNetChannel.h"
#include "net/script/WNetManager.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wrap_Net.h"

namespace {

using namespace QV::WNet;

constexpr int kMessages = 1000;
constexpr const char* kId = "bench";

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

class QueueService final : public IWNetChannelService {
  public:
    void Fill(const std::vector<std::string>& payloads) {
        for (size_t i = 0; i < payloads.size(); ++i) {
            std::unique_ptr<Impl::WNetIncomingMessage> m;
            if (!free_.empty()) {
                m = std::move(free_.back());
                free_.pop_back();
            } else {
                m = std::make_unique<Impl::WNetIncomingMessage>();
            }
            m->SetMessageType(WNetIncomingMessageType::Data);
            m->SetGroup(static_cast<std::uint8_t>(1 + i % 4));
            m->SetCMD(static_cast<std::uint8_t>(i % 256));
            m->SetBuffer(std::vector<std::uint8_t>(payloads[i].begin(), payloads[i].end()));
            ready_.push_back(std::move(m));
        }
    }
    size_t Ready() const { return ready_.size(); }

    WNetServiceType ServiceType() const override { return WNetServiceType::TCPService; }
    void Start(const WNetConfiguration&) override {}
    void Shutdown() override {}
    void Connect(const WNetConnectConfiguration&, const std::string&, int) override {}
    void ConnectAsync(const WNetConnectConfiguration&, const std::string&, int) override {}
    void Connect(const WNetConnectConfiguration&, const IPAddress&, int) override {}
    void Reconnect(const std::string&) override {}
    void ForceProbeNetwork(const std::string&) override {}
    void Close(const std::string&) override {}
    WNetConnectStatus GetConnectStatus(const std::string&) override { return WNetConnectStatus::Connected; }
    std::string GetConnectIP(const std::string&) override { return {}; }
    std::int64_t GetConnectServerTimestamp(const std::string&) override { return 0; }
    std::unique_ptr<IWNetOutgoingMessage> CreateMessage(const std::string&) override { return nullptr; }
    WNetSendResult Send(const std::string&, std::unique_ptr<IWNetOutgoingMessage>) override {
        return WNetSendResult::Dropped;
    }
    WNetSendResult Send(const std::string&, std::uint8_t, std::uint8_t,
                        std::span<const std::uint8_t>) override {
        return WNetSendResult::Dropped;
    }
    std::unique_ptr<IWNetIncomingMessage> ReadMessage(const std::string& id) override {
        return ReadMessageAsync(id);
    }
    std::unique_ptr<IWNetIncomingMessage> ReadMessageAsync(const std::string&) override {
        if (ready_.empty()) return nullptr;
        std::unique_ptr<IWNetIncomingMessage> m = std::move(ready_.front());
        ready_.pop_front();
        return m;
    }
    void RecycleMessage(const std::string&, std::unique_ptr<IWNetIncomingMessage> message) override {
        auto* plain = dynamic_cast<Impl::WNetIncomingMessage*>(message.get());
        if (plain == nullptr) return;
        message.release();
        free_.emplace_back(plain);
    }

  private:
    std::deque<std::unique_ptr<IWNetIncomingMessage>> ready_;
    std::vector<std::unique_ptr<Impl::WNetIncomingMessage>> free_;
};

constexpr const char* kScript = R"(
function onReceive(group, cmd, data) end
channel:AddLuaOnReceiveListener(onReceive)
)";

// The process registry on the queue service, a manager, one registered channel and an environment whose
// script listens on it.
struct Setup {
    Setup() : service(std::make_shared<QueueService>()) {
        WNetClient::Instance().SetServiceProvider(WNetServiceType::TCPService, [s = service] { return s; });
        manager = QV::WNetManager::Create();
        manager->Init();
        channel = manager->CreateSocketChannel(kId, true);
        channel->ConnectWithDomainNameAsync("localhost", 1, 5, 10);  // registers the id
        QV::RegisterNetScriptClasses(env);
        env.Global().Set("channel", channel);
        env.DoString(kScript, "bench");
    }
    ~Setup() {
        manager->Destroy();
        WNetClient::Instance().SetServiceProvider(
            WNetServiceType::TCPService, [] { return std::make_shared<TCPService::TCPChannelService>(); });
    }
    std::shared_ptr<QueueService> service;
    std::shared_ptr<QV::WNetManager> manager;
    std::shared_ptr<QV::WNetChannel> channel;
    binding::LuaEnv env;
};

void BM_ChannelUpdate_AsyncRead(benchmark::State& state) {
    Setup setup;
    const std::vector<std::string> payloads = Payloads();
    for (auto _ : state) {
        state.PauseTiming();
        setup.service->Fill(payloads);
        state.ResumeTiming();
        setup.channel->Update();
    }
    if (setup.service->Ready() != 0) state.SkipWithError("messages left in the queue");
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ChannelUpdate_AsyncRead);

void BM_LuaCall_FromCpp(benchmark::State& state) {
    Setup setup;
    const std::vector<std::string> payloads = Payloads();
    const binding::LuaFunction onReceive = setup.env.Global().GetFunction("onReceive");
    for (auto _ : state) {
        state.PauseTiming();
        state.ResumeTiming();
        for (int i = 0; i < kMessages; ++i)
            onReceive.Call(1 + i % 4, i % 256, std::string_view(payloads[static_cast<size_t>(i)]));
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_LuaCall_FromCpp);

}  // namespace

BENCHMARK_MAIN();
