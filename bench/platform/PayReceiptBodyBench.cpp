// The Google Play receipt check's body as the store builds it (ReceiptCheck, its thirteen keys in order) for
// many different purchases, against a RapidJSON Writer writing the same values in the same order, at three
// counts of purchases.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "engine/core/Decimal.h"
#include "platform/pay/ReceiptCheck.h"

namespace {

using QV::NativeCore::ProductType;
using QV::NativeCore::ReceiptCheck;

// Purchases as Google hands them: a long purchase token each, order ids, a few products and prices.
std::vector<ReceiptCheck> Purchases(int count) {
    std::vector<ReceiptCheck> checks;
    checks.reserve(static_cast<size_t>(count));
    // The fixed seed gives every run the same purchases, so timings of different runs compare like
    // with like. The unsigned arithmetic wraps on overflow, which C++ defines.
    unsigned seed = 4242;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        ReceiptCheck check;
        // Purchases 0, 7, 14 and so on have no order id, which turns order_create true in their
        // bodies.
        check.orderId = i % 7 == 0 ? "" : "o-" + std::to_string(seed % 1000000);
        check.currency = i % 3 == 0 ? "USD" : "EUR";
        check.package = "net.qv.sample";
        check.plat = "google_play";
        check.storeId = "s.gem." + std::to_string(seed % 12);
        check.accountId = 100000000 + static_cast<int64_t>(seed % 90000000);
        check.roleId = 5000 + static_cast<int64_t>(seed % 100000);
        check.uidAsText = true;
        check.serverId = std::to_string(1 + seed % 40);
        check.deviceId = "2f00d-" + std::to_string(seed);
        // Number-and-dot pieces of at most 11 characters are added until the token has 160, so it
        // ends between 160 and 170 long. The seed moves on with each piece and carries over into
        // the next purchase.
        std::string token;
        while (token.size() < 160) token += std::to_string(seed = seed * 1103515245u + 12345u) + ".";
        check.thirdReceipt = token;
        check.payType = i % 5 == 0 ? ProductType::Subscription : ProductType::Consumable;
        check.payPrice = engine::Decimal(99 + static_cast<int64_t>(seed % 64800), 2);
        checks.push_back(std::move(check));
    }
    return checks;
}

// Keys must keep the order and value types of ToJson, because the benchmark compares the two texts
// exactly. The currency is dereferenced unchecked, so it has to be set, as Purchases does.
std::string Reference(const ReceiptCheck& c) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto text = [&](const char* key, const std::string& value) {
        w.Key(key);
        w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    w.StartObject();
    text("order_id", c.orderId);
    text("currency", *c.currency);
    text("package", c.package);
    text("plat", c.plat);
    text("store_id", c.storeId);
    // Both ids are numbers in the struct but go out as JSON strings; for uid this matches
    // uidAsText, which Purchases sets to true.
    text("account", std::to_string(c.accountId));
    text("uid", std::to_string(c.roleId));
    text("sid", c.serverId);
    text("device_id", c.deviceId);
    text("third_receipt", c.thirdReceipt);
    w.Key("order_create");
    w.Bool(c.orderId.empty());
    text("pay_type", c.payType == ProductType::Subscription ? "subs" : "inapp");
    text("pay_price", c.payPrice.ToString());
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void BM_ReceiptBody_Ours(benchmark::State& state) {
    const std::vector<ReceiptCheck> checks = Purchases(static_cast<int>(state.range(0)));
    size_t oursBytes = 0;
    size_t referenceBytes = 0;
    bench::TimeAgainst(
        state,
        [&] {
            for (const ReceiptCheck& check : checks) oursBytes += check.ToJson().size();
        },
        [&] {
            for (const ReceiptCheck& check : checks) referenceBytes += Reference(check).size();
        });
    // Equal totals also depend on both sides having run equally often, as each call adds to its
    // own sum.
    if (oursBytes != referenceBytes) state.SkipWithError("the bodies differ");
    // Totals miss differences of equal length, so one body is compared in full. It is purchase 0:
    // empty order id, USD, subscription. The other branches are checked by length alone.
    if (Reference(checks.front()) != checks.front().ToJson()) state.SkipWithError("the bodies differ");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ReceiptBody_Ours)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
