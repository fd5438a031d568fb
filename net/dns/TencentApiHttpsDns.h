#pragma once
// Resolves through the HTTPDNS service at a fixed address (dns.tencentAddress, whose certificate names that
// address): GET /d?dn=host&token=...&ttl=1, 2 s wait, cache file "tencentDns.json".

#include "net/dns/HttpDnsResolver.h"

namespace QV::Dns {

class TencentApiHttpsDns final : public HttpDnsResolver {
  public:
    static constexpr std::chrono::milliseconds kWait{2000};

    TencentApiHttpsDns(std::filesystem::path cacheFolder, std::thread::id mainThread);
    std::string ResolverName() const override { return "TencentApiHttpsDns"; }

    // "a,ttl;b,ttl": the addresses in order and the smallest TTL (one beyond 32 bits read as 2^31 - 1);
    // throws std::runtime_error when no part carries a TTL (no expiry can be set) or a TTL is not a decimal
    // number.
    static std::pair<std::vector<std::string>, std::int64_t> ParseAnswer(const std::string& body);

  protected:
    std::string RequestUrl(const std::string& hostName) const override;
    std::optional<std::pair<DnsCacheDataItem, std::int64_t>> ParseReply(const std::string& hostName,
                                                                        const std::string& body) override;
    bool SavesWithoutNewEntry() const override { return false; }
};

}  // namespace QV::Dns
