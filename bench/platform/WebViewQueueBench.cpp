// The web view's callback path: the SDK's thread calls the callback proxy (each call copies its text into an
// action on the view's queue) while the main thread drains with the facade's Update, which hands every
// message to the scripts' action. The reference makes the same calls into a std::mutex + std::vector queue
// swapped out by its drain. "_Ours" times its reference too and prints the ratio.

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/PlainQueue.h"
#include "bench/Ratio.h"
#include "engine/native/NativeProxy.h"
#include "platform/webview/AndroidWebViewNative.h"
#include "platform/webview/FactoryManager.h"

namespace {

using QVFramework::WebView::AndroidWebViewNative;

// The same proxy call, into a plain queue.
class PlainProxy : public engine::NativeProxy {
  public:
    PlainProxy() : NativeProxy("com.qv.wsdk.function.webview.interfaces.IWebViewMessage") {
        Handle("OnMessageReceived", [this](const engine::NativeArgs& args) {
            const std::string* text = engine::NativeTextArg(args, 0);
            Push([this, msg = text != nullptr ? *text : std::string()] { onMessage(msg); });
            return engine::NativeValue{};
        });
    }
    void Push(std::function<void()> action) { queue_.Push(std::move(action)); }
    void Drain() { queue_.Drain(); }
    std::function<void(const std::string&)> onMessage;

  private:
    bench::PlainQueue queue_;
};

// One SDK thread sends `count` messages while the main thread drains until all have arrived.
template <typename Invoke, typename Drain>
void SendAndDrain(long count, Invoke invoke, Drain drain, const std::atomic<long>& received) {
    const long before = received.load();
    std::thread sdk([&] {
        const engine::NativeArgs args{std::string(R"({"cmd":"page_event","id":42,"payload":"abcdefgh"})")};
        for (long i = 0; i < count; ++i) invoke(args);
    });
    while (received.load() - before < count) drain();
    sdk.join();
}

void BM_WebViewQueue_Ours(benchmark::State& state) {
    const long count = state.range(0);
    std::unique_ptr<AndroidWebViewNative> ours =
        QVFramework::WebView::FactoryManager::Instance().CreateNative<AndroidWebViewNative>();
    PlainProxy plain;
    std::atomic<long> oursReceived{0};
    std::atomic<long> plainReceived{0};
    ours->androidProxy->onMessageReceivedAction = [&](const std::string& msg) {
        benchmark::DoNotOptimize(msg.data());
        oursReceived.fetch_add(1, std::memory_order_relaxed);
    };
    plain.onMessage = [&](const std::string& msg) {
        benchmark::DoNotOptimize(msg.data());
        plainReceived.fetch_add(1, std::memory_order_relaxed);
    };
    const std::shared_ptr<engine::NativeProxy> proxy = ours->androidProxy;
    bench::TimeAgainst(
        state,
        [&] {
            SendAndDrain(
                count, [&](const engine::NativeArgs& args) { proxy->Invoke("OnMessageReceived", args); },
                [&] { ours->Update(); }, oursReceived);
        },
        [&] {
            SendAndDrain(
                count, [&](const engine::NativeArgs& args) { plain.Invoke("OnMessageReceived", args); },
                [&] { plain.Drain(); }, plainReceived);
        });
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WebViewQueue_Ours)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
