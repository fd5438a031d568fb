#include "net/dns/GoogleHttpDns.h"

#include <stdexcept>

#include <rapidjson/document.h>

#include "net/dns/DnsSettings.h"

namespace QV::Dns {

GoogleHttpDns::GoogleHttpDns(std::filesystem::path cacheFolder, std::thread::id mainThread)
    : HttpDnsResolver(std::move(cacheFolder), "googleDns.json", kWait, mainThread) {}

std::string GoogleHttpDns::RequestUrl(const std::string& hostName) const {
    return "https://" + DnsSettings::Current().googleHost + "/resolve?name=" + hostName;
}

std::optional<std::pair<DnsCacheDataItem, std::int64_t>> GoogleHttpDns::ParseReply(
    const std::string& /*hostName*/, const std::string& body) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError() || !document.IsObject())
        throw std::runtime_error("the reply is not a JSON object");
    const auto status = document.FindMember("Status");
    const auto answers = document.FindMember("Answer");
    if (status == document.MemberEnd() || !status->value.IsInt() || status->value.GetInt() != 0)
        return std::nullopt;
    if (answers == document.MemberEnd() || !answers->value.IsArray() || answers->value.Empty())
        return std::nullopt;
    DnsCacheDataItem item;
    std::int64_t ttl = 0;
    bool first = true;
    for (const auto& answer : answers->value.GetArray()) {
        if (!answer.IsObject()) throw std::runtime_error("an answer is not an object");
        const auto data = answer.FindMember("data");
        const auto answerTtl = answer.FindMember("TTL");
        if (data == answer.MemberEnd() || !data->value.IsString())
            throw std::runtime_error("an answer lacks data");
        if (first) {
            if (answerTtl == answer.MemberEnd() || !answerTtl->value.IsInt())
                throw std::runtime_error("the first answer lacks a TTL");
            ttl = answerTtl->value.GetInt();
            first = false;
        }
        item.addresses.emplace_back(data->value.GetString(), data->value.GetStringLength());
    }
    item.expireTime = DnsCacheData::UtcNowTicks() + ttl * DnsCacheData::kTicksPerSecond;
    return std::make_pair(std::move(item), ttl);
}

}  // namespace QV::Dns
