#pragma once
// Resolves through the DNS-over-HTTPS JSON service (dns.googleHost): GET /resolve?name=host, 20 s wait,
// cache file "googleDns.json".

#include "net/dns/HttpDnsResolver.h"

namespace QV::Dns {

class GoogleHttpDns final : public HttpDnsResolver {
  public:
    static constexpr std::chrono::milliseconds kWait{20000};

    GoogleHttpDns(std::filesystem::path cacheFolder, std::thread::id mainThread);
    std::string ResolverName() const override { return "GoogleHttpDns"; }

  protected:
    std::string RequestUrl(const std::string& hostName) const override;
    std::optional<std::pair<DnsCacheDataItem, std::int64_t>> ParseReply(const std::string& hostName,
                                                                        const std::string& body) override;
    // A reply without answers (Status 2 and the like) keeps the old entry and saves it again.
    bool SavesWithoutNewEntry() const override { return true; }
};

}  // namespace QV::Dns
