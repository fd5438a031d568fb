/*
 * Supplies the request address and reply reader for a JSON DNS service, while the base class does
 * the caching, sending and waiting. ParseReply has two ways of giving no entry: returning none
 * makes the base save the cache again with the old entry, and throwing makes it log the error and
 * save nothing.
 */
#include "net/dns/GoogleHttpDns.h"

#include <stdexcept>

#include "net/detail/PeerInput.h"
#include "net/dns/DnsSettings.h"

namespace QV::Dns {

GoogleHttpDns::GoogleHttpDns(std::filesystem::path cacheFolder, std::thread::id mainThread)
    : HttpDnsResolver(std::move(cacheFolder), "googleDns.json", kWait, mainThread) {}

std::string GoogleHttpDns::RequestUrl(const std::string& hostName) const {
    // The name is not escaped here; ResolveAddresses has already refused names with characters
    // that could alter the query. The host setting is read per request, so a change applies to the
    // next one.
    return "https://" + DnsSettings::Current().googleHost + "/resolve?name=" + hostName;
}

std::optional<std::pair<DnsCacheDataItem, std::int64_t>> GoogleHttpDns::ParseReply(
    const std::string& /*hostName*/, const std::string& body) {
    using WNet::detail::Int32Member;
    const std::optional<QVFramework::JsonDictionary> document = WNet::detail::ParsePeerObject(body);
    if (!document) throw std::runtime_error("the reply is not a JSON object");
    const std::optional<std::int32_t> status = Int32Member(*document, "Status");
    const QVFramework::JsonList* answers = WNet::detail::ListMember(*document, "Answer");
    // A missing Status is treated like a non-zero one.
    if (!status || *status != 0) return std::nullopt;
    if (answers == nullptr || answers->empty()) return std::nullopt;
    DnsCacheDataItem item;
    std::int64_t ttl = 0;
    bool first = true;
    for (const QVFramework::JsonValue& entry : *answers) {
        const auto* answer = entry.Get<QVFramework::JsonDictionary>();
        if (answer == nullptr) throw std::runtime_error("an answer is not an object");
        const std::string* data = WNet::detail::TextMember(*answer, "data");
        if (data == nullptr) throw std::runtime_error("an answer lacks data");
        // The first answer's TTL governs the whole entry: answers with 300 and 60 expire together
        // after 300 seconds.
        if (first) {
            const std::optional<std::int32_t> answerTtl = Int32Member(*answer, "TTL");
            if (!answerTtl) throw std::runtime_error("the first answer lacks a TTL");
            ttl = *answerTtl;
            first = false;
        }
        item.addresses.push_back(*data);
    }
    item.expireTime = DnsCacheData::UtcNowTicks() + ttl * DnsCacheData::kTicksPerSecond;
    return std::make_pair(std::move(item), ttl);
}

}  // namespace QV::Dns
