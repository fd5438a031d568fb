// A blocking GetConnectStatus through the network thread against a bare condition-variable ping-pong with
// a worker thread: both are one hand-over to another thread and back. Each reports the median and the
// 99th percentile of single round trips; the first row times the ping-pong too and prints the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/Ratio.h"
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
    // The message is destroyed when the call returns, since the parameter owns it; Queued is
    // reported without anything being kept.
    WNetSendResult Send(std::unique_ptr<IWNetOutgoingMessage>) override { return WNetSendResult::Queued; }
    WNetSendResult Send(std::uint8_t, std::uint8_t, std::span<const std::uint8_t>) override {
        return WNetSendResult::Queued;
    }
    std::unique_ptr<IWNetIncomingMessage> ReadMessage() override { return nullptr; }
    void RecycleMessage(std::unique_ptr<IWNetIncomingMessage>) override {}
};

// Sorts the caller's samples in place, so their time order is lost. With 200 samples the median is
// read at index 100 and the 99th percentile at index 198; with none, no counter is set.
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

// A worker thread that answers each request at once through one condition variable.
class PingPong {
  public:
    // The worker holds the mutex except while it waits. Because the wait tests the flags first, a
    // request made before the thread gets this far is still seen.
    PingPong()
        : worker_([this] {
              std::unique_lock lock(mutex_);
              while (true) {
                  wake_.wait(lock, [&] { return request_ || quit_; });
                  if (quit_) return;
                  request_ = false;
                  reply_ = true;
                  // Caller and worker sleep on the same condition variable, so each tests its own
                  // flag after waking. The caller can go on only once the worker's next wait
                  // releases the mutex.
                  wake_.notify_all();
              }
          }) {}
    // Setting quit_ under the mutex keeps the worker from missing it between testing the flags and
    // going to sleep. The join ends the thread before the members it uses are destroyed.
    ~PingPong() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    PingPong(const PingPong&) = delete;
    PingPong& operator=(const PingPong&) = delete;

    // Meant for one caller at a time, as a single reply_ flag carries the answer. The wait
    // releases the mutex, which lets the worker take the request; clearing reply_ afterwards stops
    // the next trip from returning on an old answer.
    void RoundTrip() {
        std::unique_lock lock(mutex_);
        request_ = true;
        wake_.notify_all();
        wake_.wait(lock, [&] { return reply_; });
        reply_ = false;
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool request_ = false;
    bool reply_ = false;
    bool quit_ = false;
    // Declared last so that the mutex, the condition variable and the flags are initialised before
    // the thread starts using them.
    std::thread worker_;
};

void BM_Command_GetConnectStatus(benchmark::State& state) {
    // The factory hands the service an IdleConnection, which ignores the host and port given
    // below, so no socket work enters the measured trip.
    TCPService::TCPChannelService service(
        [](const WNetConnectConfiguration&) { return std::make_shared<IdleConnection>(); });
    WNetConfiguration configuration;
    configuration.SetThreadName("WNetTCPService");
    service.Start(configuration);
    const std::string id = "bench";
    service.Connect(WNetConnectConfiguration(WNetServiceType::TCPService, id), "bench.example", 1);

    PingPong pingPong;
    std::vector<double> samples;
    // Room for 1048576 samples up front, so that growing the vector does not disturb the trips
    // until that many are taken.
    samples.reserve(1 << 20);
    bench::TimeAgainst(
        state,
        [&] {
            // Each trip is clocked on its own here because percentiles need single samples;
            // storing the sample falls outside its own interval.
            const auto start = Clock::now();
            benchmark::DoNotOptimize(service.GetConnectStatus(id));
            samples.push_back(Microseconds(start, Clock::now()));
        },
        [&] { pingPong.RoundTrip(); });
    service.Shutdown();
    ReportPercentiles(state, samples);
}
BENCHMARK(BM_Command_GetConnectStatus)->UseManualTime();

void BM_CondVar_PingPong(benchmark::State& state) {
    PingPong pingPong;
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = Clock::now();
        pingPong.RoundTrip();
        samples.push_back(Microseconds(start, Clock::now()));
    }
    ReportPercentiles(state, samples);
}
// Wall time is used because the calling thread spends much of a trip blocked, which its CPU time
// would leave out.
BENCHMARK(BM_CondVar_PingPong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
