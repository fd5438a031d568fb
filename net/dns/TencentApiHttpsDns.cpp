/*
 * Supplies the request address and reply reader for a plain-text DNS service whose answers look
 * like "a,60;b,30". ParseReply turns the text into a cache entry through ParseAnswer, and the base
 * class stores it. An empty body gives no entry and leaves the cache file untouched, while an
 * unreadable one throws and is logged by the base.
 */
#include "net/dns/TencentApiHttpsDns.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "net/dns/DnsSettings.h"

namespace QV::Dns {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // Empty pieces are kept: "a;" gives "a" and "", and an empty text gives one empty piece.
        // The result therefore has at least one element, which ParseAnswer relies on for
        // pieces[0].
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// A TTL as the service writes it: decimal digits. One beyond 32 bits reads as the largest 32-bit value, so
// the expiry it gives stays within the tick range.
std::int64_t ReadTtl(const std::string& text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw std::runtime_error("a TTL is not a decimal number");
    constexpr std::int64_t kMaxTtl = std::numeric_limits<std::int32_t>::max();
    std::int64_t ttl = 0;
    for (const char c : text) {
        ttl = ttl * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow: "3000000000" passes the
        // limit at its tenth digit and returns 2147483647.
        if (ttl > kMaxTtl) return kMaxTtl;
    }
    return ttl;
}

}  // namespace

TencentApiHttpsDns::TencentApiHttpsDns(std::filesystem::path cacheFolder, std::thread::id mainThread)
    : HttpDnsResolver(std::move(cacheFolder), "tencentDns.json", kWait, mainThread) {}

std::string TencentApiHttpsDns::RequestUrl(const std::string& hostName) const {
    // One copy serves both fields, so address and token come from the same set of settings.
    const DnsSettings settings = DnsSettings::Current();
    return "https://" + settings.tencentAddress + "/d?dn=" + hostName + "&token=" + settings.tencentToken +
           "&ttl=1";
}

std::pair<std::vector<std::string>, std::int64_t> TencentApiHttpsDns::ParseAnswer(const std::string& body) {
    std::vector<std::string> addresses;
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    bool any = false;
    for (const std::string& part : Split(body, ';')) {
        const std::vector<std::string> pieces = Split(part, ',');
        addresses.push_back(pieces[0]);
        // A part without exactly one comma still adds its first piece as an address but has no say
        // in the TTL: "a,60;b" gives a and b with 60.
        if (pieces.size() != 2) continue;
        smallest = std::min(smallest, ReadTtl(pieces[1]));
        any = true;
    }
    if (!any) throw std::runtime_error("the reply carries no TTL");
    return {std::move(addresses), smallest};
}

std::optional<std::pair<DnsCacheDataItem, std::int64_t>> TencentApiHttpsDns::ParseReply(
    const std::string& /*hostName*/, const std::string& body) {
    if (body.empty()) return std::nullopt;
    auto [addresses, ttl] = ParseAnswer(body);
    DnsCacheDataItem item;
    item.addresses = std::move(addresses);
    // The smallest TTL sets the expiry, so the entry does not outlive its shortest-lived address;
    // "a,60;b,30" expires after 30 seconds.
    item.expireTime = DnsCacheData::UtcNowTicks() + ttl * DnsCacheData::kTicksPerSecond;
    return std::make_pair(std::move(item), ttl);
}

}  // namespace QV::Dns
