// Feeds arbitrary texts to the readers of the other peers' replies: the DNS cache file's JSON, the HTTPDNS
// answer, the DNS-over-HTTPS answer of the probe and the probe configuration. Each reads or refuses.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "net/dns/DnsCacheData.h"
#include "net/dns/TencentApiHttpsDns.h"
#include "net/probe/ProbeRecords.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto cache = QV::Dns::DnsCacheData::FromJson(text)) {
        // What was read is written back and reads the same.
        const auto again = QV::Dns::DnsCacheData::FromJson(cache->ToJson());
        if (!again || again->CacheDataItems.size() != cache->CacheDataItems.size()) __builtin_trap();
    }
    try {
        const auto [addresses, ttl] = QV::Dns::TencentApiHttpsDns::ParseAnswer(text);
        if (ttl < 0 || ttl > 2147483647) __builtin_trap();
    } catch (const std::exception&) {
    }
    try {
        (void)QV::NetworkProbe::ParseGoogleAnswers(text);
    } catch (const std::exception&) {
    }
    (void)QV::NetworkProbe::ConfigData::FromResponse(text);
    return 0;
}
