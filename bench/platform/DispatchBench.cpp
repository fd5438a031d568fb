// One native reply through NativeNotifyCallback to one bus listener (the bus holding about twenty other
// names, as the service registry leaves it), against a RapidJSON parse of the same envelope, a re-write of
// its argsJson and one std::function call. The envelope's payload is sized 256 B, 1 KiB and 4 KiB.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "frame/events/EventDispatcher.h"
#include "platform/bridge/EventServiceCallback.h"
#include "platform/standin/SdkStandIn.h"

namespace {

// Both rows take the same envelope text and end in the same listener, Listen, so they differ only
// in the way between. The first builds a world with the callback component and registers its
// listeners before timing; the second parses, rewrites and calls by hand. Throughput in both is
// counted over the whole envelope, not just its payload.
constexpr const char* kMethod = "Pay_queryProductDetailsCallback";

// A product-details payload of about `size` bytes, carried as a JSON text in "data", as the stores send it.
std::string Envelope(size_t size) {
    std::string data = R"({"products":[)";
    // The 80 leaves room for about one more product. For size 256 the text grows from 13 to 104 to
    // 196 bytes and stops, as 196 + 80 is past 256; with the closing brackets that is two products
    // in 198 bytes.
    for (int i = 0; data.size() + 80 < size; ++i) {
        if (i > 0) data += ',';
        data += R"({"productId":"com.qv.diamond)" + std::to_string(i) +
                R"(","price":"$0.99","priceAmountMicros":990000,"currency":"USD"})";
    }
    data += "]}";
    return standin::SdkStandIn::Envelope(kMethod, 0, data, std::string("ok"));
}

// A running sum that gives the listener a visible effect, so its calls can't be optimized away.
size_t g_seen = 0;
void Listen(const std::string& json) {
    g_seen += json.size();
}

void BM_Dispatch_NativeNotifyCallback(benchmark::State& state) {
    using QVFramework::EventDispatcher;
    // Console logging is off while the callback is timed and comes back on at the end.
    engine::Log::SetConsoleEnabled(false);
    const std::string envelope = Envelope(static_cast<size_t>(state.range(0)));
    engine::Player player;
    auto* callback = player.GetWorld()
                         .CreateNode("EventServiceCallback", nullptr)
                         ->AddComponent<QV::NativeCore::EventServiceCallback>();
    // These names differ from the envelope's method and only fill the bus.
    for (int i = 0; i < 20; ++i)
        EventDispatcher::RegEventListener<std::string>("Service_" + std::to_string(i), &Listen);
    EventDispatcher::RegEventListener<std::string>(kMethod, &Listen);
    for (auto _ : state) {
        callback->NativeNotifyCallback(envelope);
        benchmark::DoNotOptimize(g_seen);
    }
    // The bus is reached through static calls and outlasts this function, so each registration is
    // undone with the same name and listener. Otherwise the next run would start with leftovers.
    EventDispatcher::UnRegEventListener<std::string>(kMethod, &Listen);
    for (int i = 0; i < 20; ++i)
        EventDispatcher::UnRegEventListener<std::string>("Service_" + std::to_string(i), &Listen);
    if (g_seen == 0) state.SkipWithError("the listener was never called");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * envelope.size()));
    engine::Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_Dispatch_NativeNotifyCallback)->Arg(256)->Arg(1024)->Arg(4096);

void BM_Dispatch_ParseRewriteCall(benchmark::State& state) {
    const std::string envelope = Envelope(static_cast<size_t>(state.range(0)));
    // Built once outside the loop, so only the call through it is timed.
    const std::function<void(const std::string&)> listener = &Listen;
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(envelope.data(), envelope.size());
        // A reference into document, valid only while document lives, which is this iteration.
        const rapidjson::Value& args = document["argsJson"];
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("statusCode");
        writer.Int(args["statusCode"].GetInt());
        writer.Key("data");
        // The data is itself JSON text held in a string: parsing removed the escapes from its
        // quotes, and the writer puts them back.
        writer.String(args["data"].GetString(), args["data"].GetStringLength());
        writer.Key("message");
        writer.String(args["message"].GetString(), args["message"].GetStringLength());
        writer.EndObject();
        listener(std::string(buffer.GetString(), buffer.GetSize()));
        benchmark::DoNotOptimize(g_seen);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * envelope.size()));
}
BENCHMARK(BM_Dispatch_ParseRewriteCall)->Arg(256)->Arg(1024)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
