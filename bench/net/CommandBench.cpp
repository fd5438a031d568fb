// A blocking GetConnectStatus through the network thread against a bare condition-variable ping-pong with
// a worker thread: both are one hand-over to another thread and back. Each reports the median and the
// 99th percentile of single round trips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/client/IWNetConnection.h"
#include "net/client/TCPChannelService.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace QV::WNet;

// A connection that answers at once and does nothing on update.
class IdleConnection final : public IWNetConnection {
  public:
    WNetConnectStatus ConnectStatus() const override { return WNetConnectStatus::Connected; }
    std::optional<IPEndPoint> IpEndPoint() const override { return std::nullopt; }
    std::int64_t ServerTimestamp() const override { return 0; }
    void ForceProbeNetwork() override {}
    void Update() override {}
    void Close() override {}
    void Reconnect() override {}
    void Connect(const std::string&, int) override {}
    void ConnectAsync(const std::string&, int) override {}
    void Connect(const IPAddress&, int) override {}
    std::unique_ptr<IWNetOutgoingMessage> CreateMessage() override { return nullptr; }
    WNetSendResult Send(std::unique_ptr<IWNetOutgoingMessage>) override { return WNetSendResult::Queued; }
    WNetSendResult Send(std::uint8_t, std::uint8_t, std::span<const std::uint8_t>) override {
        return WNetSendResult::Queued;
    }
    std::unique_ptr<IWNetIncomingMessage> ReadMessage() override { return nullptr; }
    void RecycleMessage(std::unique_ptr<IWNetIncomingMessage>) override {}
};

void ReportPercentiles(benchmark::State& state, std::vector<double>& microseconds) {
    if (microseconds.empty()) return;
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] =
        microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

double Microseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

void BM_Command_GetConnectStatus(benchmark::State& state) {
    TCPService::TCPChannelService service(
        [](const WNetConnectConfiguration&) { return std::make_shared<IdleConnection>(); });
    WNetConfiguration configuration;
    configuration.SetThreadName("WNetTCPService");
    service.Start(configuration);
    const std::string id = "bench";
    service.Connect(WNetConnectConfiguration(WNetServiceType::TCPService, id), "bench.example", 1);

    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(service.GetConnectStatus(id));
        samples.push_back(Microseconds(start, Clock::now()));
    }
    service.Shutdown();
    ReportPercentiles(state, samples);
}
BENCHMARK(BM_Command_GetConnectStatus)->UseRealTime();

void BM_CondVar_PingPong(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable wake;
    bool request = false;
    bool reply = false;
    bool quit = false;
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [&] { return request || quit; });
            if (quit) return;
            request = false;
            reply = true;
            wake.notify_all();
        }
    });

    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = Clock::now();
        std::unique_lock lock(mutex);
        request = true;
        wake.notify_all();
        wake.wait(lock, [&] { return reply; });
        reply = false;
        lock.unlock();
        samples.push_back(Microseconds(start, Clock::now()));
    }
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    wake.notify_all();
    worker.join();
    ReportPercentiles(state, samples);
}
BENCHMARK(BM_CondVar_PingPong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
