#pragma once
// What both HTTPS DNS resolvers share: the enciphered cache file, the blocking wait for a refresh sent
// through QVUtility::Http, and the rule that the main thread never waits (its replies arrive on it).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/dns/DnsCacheData.h"
#include "net/dns/IDnsResolver.h"

namespace QV::Dns {

class HttpDnsResolver : public IDnsResolver, public std::enable_shared_from_this<HttpDnsResolver> {
  public:
    // `cacheFile` under `cacheFolder`; `mainThread` is the thread on which the replies are delivered.
    HttpDnsResolver(std::filesystem::path cacheFolder, std::string cacheFile, std::chrono::milliseconds wait,
                    std::thread::id mainThread);

    std::optional<std::vector<std::string>> ResolveAddresses(const std::string& hostName,
                                                             std::int64_t& ttl) override;
    bool IgnoreHostName(const std::string& hostName) const override;

    const std::filesystem::path& CachePath() const { return cachePath_; }
    std::chrono::milliseconds Wait() const { return wait_; }

  protected:
    // The request address for the host; it may carry secrets and is never logged.
    virtual std::string RequestUrl(const std::string& hostName) const = 0;
    // Reads the reply into a new entry and the TTL it gives; none when it gives no entry. Throws
    // std::runtime_error for a reply that cannot be read.
    virtual std::optional<std::pair<DnsCacheDataItem, std::int64_t>> ParseReply(const std::string& hostName,
                                                                                const std::string& body) = 0;
    // Whether a reply that gives no entry still saves the cache (the old entry again).
    virtual bool SavesWithoutNewEntry() const = 0;

  private:
    // The cache as on disk; a file that does not decipher or parse counts as empty (and is rewritten by the
    // next save). A missing file is created empty.
    DnsCacheData ReadCache();
    void SaveCache();  // under mutex_
    void OnReply(const std::string& hostName, int code, const std::string& body, std::int64_t* learnedTtl);

    const std::filesystem::path cachePath_;
    const std::chrono::milliseconds wait_;
    const std::thread::id mainThread_;
    std::mutex mutex_;    // the cache: a late reply may land while the resolving thread reads it
    DnsCacheData cache_;  // guarded by mutex_
};

}  // namespace QV::Dns
