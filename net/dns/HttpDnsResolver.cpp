/*
 * Answers host names from a cache file, refreshed over HTTPS when the entry is missing or expired.
 * ResolveAddresses reloads the cache, sends a request if needed and blocks until OnReply has
 * stored the parsed answer or the wait runs out, then looks the name up again. The subclasses
 * supply the address and the parsing. mutex_ covers the cache and its file, while a separate
 * Refresh object carries the signal between the two threads.
 */
#include "net/dns/HttpDnsResolver.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <utility>

#include "engine/core/Log.h"
#include "frame/util/QVUtilityHttp.h"
#include "net/client/IPAddress.h"
#include "net/dns/DnsSettings.h"

namespace QV::Dns {

namespace {

// One refresh: the resolving thread waits here for the reply handler (main thread).
struct Refresh {
    std::mutex mutex;
    std::condition_variable replied;
    bool done = false;            // guarded by mutex
    std::int64_t learnedTtl = 0;  // guarded by mutex
};

// Host names go into request queries as they are: only the characters a host name may hold.
bool IsPlainHostName(const std::string& host) {
    // "a.b&x=1" is refused for its '&' and '=', so a name cannot add parameters to the query.
    return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.';
    });
}

}  // namespace

HttpDnsResolver::HttpDnsResolver(std::filesystem::path cacheFolder, std::string cacheFile,
                                 std::chrono::milliseconds wait, std::thread::id mainThread)
    : cachePath_(std::move(cacheFolder) / cacheFile), wait_(wait), mainThread_(mainThread) {}

bool HttpDnsResolver::IgnoreHostName(const std::string& hostName) const {
    // The port is cut off before comparing, so the setting "h:443" matches the name "h". With no
    // host set, nothing is ignored.
    const std::string googleHost = DnsSettings::HostOf(DnsSettings::Current().googleHost);
    return !googleHost.empty() && hostName == googleHost;
}

DnsCacheData HttpDnsResolver::ReadCache() {
    std::error_code ec;
    if (!std::filesystem::exists(cachePath_, ec)) {
        std::string error;
        if (!DnsCacheData::EncryptSave(DnsCacheData().ToJson(), cachePath_, &error))
            engine::Log::Exception(error);
        return {};
    }
    std::string error;
    const std::optional<std::string> text = DnsCacheData::Decrypt(cachePath_, &error);
    std::optional<DnsCacheData> data = text ? DnsCacheData::FromJson(*text) : std::nullopt;
    if (!data) {
        // No integrity on the file: whatever does not read is an empty cache, replaced by the next save.
        engine::Log::Warning("[" + ResolverName() + "] unreadable cache " + cachePath_.filename().string() +
                             " taken as empty" + (error.empty() ? "" : ": " + error));
        return {};
    }
    return std::move(*data);
}

void HttpDnsResolver::SaveCache() {
    std::string error;
    if (!DnsCacheData::EncryptSave(cache_.ToJson(), cachePath_, &error)) engine::Log::Exception(error);
}

std::optional<std::vector<std::string>> HttpDnsResolver::ResolveAddresses(const std::string& hostName,
                                                                          std::int64_t& ttl) {
    // Stays 0 unless this call learns a TTL from a reply, so literals and cached answers report 0.
    ttl = 0;
    if (const std::optional<WNet::IPAddress> ip = WNet::IPAddress::Parse(hostName))
        return std::vector<std::string>{ip->ToString()};
    if (!IsPlainHostName(hostName)) return std::nullopt;

    bool fresh = false;
    {
        // This lock must end before the wait below: OnReply takes mutex_ on the main thread, and
        // holding it here would block the very reply being awaited.
        std::lock_guard lock(mutex_);
        cache_ = ReadCache();
        const auto it = cache_.CacheDataItems.find(hostName);
        // An entry is still fresh at the exact tick of its expiry.
        fresh = it != cache_.CacheDataItems.end() && it->second.expireTime >= DnsCacheData::UtcNowTicks();
    }
    std::int64_t learnedTtl = 0;
    if (!fresh) {
        if (std::this_thread::get_id() == mainThread_) {
            // Its reply would be delivered on this very thread: waiting for it could only time out.
            engine::Log::Info("[" + ResolverName() + "] " + hostName +
                              ": no refresh on the main thread, the cache alone answers");
        } else {
            // Shared with the handler because a reply may come after the wait has timed out and
            // this call has returned.
            auto refresh = std::make_shared<Refresh>();
            // A weak pointer lets the resolver be destroyed while a request is pending; the late
            // reply is then dropped. It works only if the resolver is owned by a shared_ptr,
            // otherwise lock() yields nothing and no reply is stored.
            const std::weak_ptr<HttpDnsResolver> self = weak_from_this();
            const QVFramework::QVUtility::Http::Request request = QVFramework::QVUtility::Http::SendRequest(
                QVFramework::HTTPMethods::Get, RequestUrl(hostName),
                [self, refresh, hostName](int code, const std::string& text, const std::string&) {
                    std::int64_t ttlSeen = 0;
                    if (const std::shared_ptr<HttpDnsResolver> resolver = self.lock())
                        resolver->OnReply(hostName, code, text, &ttlSeen);
                    {
                        std::lock_guard lock(refresh->mutex);
                        refresh->done = true;
                        refresh->learnedTtl = ttlSeen;
                    }
                    refresh->replied.notify_all();
                });
            if (request) {
                std::unique_lock lock(refresh->mutex);
                // The predicate covers a reply that arrived before the wait began as well as
                // spurious wake-ups. After a timeout learnedTtl is still 0.
                refresh->replied.wait_for(lock, wait_, [&] { return refresh->done; });
                learnedTtl = refresh->learnedTtl;
            }
        }
    }
    std::lock_guard lock(mutex_);
    // Expiry is not checked again, so an outdated entry still answers when the refresh failed,
    // timed out or was skipped on the main thread.
    const auto it = cache_.CacheDataItems.find(hostName);
    if (it == cache_.CacheDataItems.end() || it->second.ipAddresses.empty()) return std::nullopt;
    ttl = learnedTtl;
    return it->second.ipAddresses;
}

void HttpDnsResolver::OnReply(const std::string& hostName, int code, const std::string& body,
                              std::int64_t* learnedTtl) {
    if (code != 0) return;
    // Parse errors must stop here: leaving the handler by exception would skip setting `done`, and
    // the resolving thread would sit out its full wait.
    try {
        std::optional<std::pair<DnsCacheDataItem, std::int64_t>> parsed = ParseReply(hostName, body);
        if (!parsed && !SavesWithoutNewEntry()) return;
        std::lock_guard lock(mutex_);
        if (parsed) {
            parsed->first.url = hostName;
            cache_.CacheDataItems[hostName] = std::move(parsed->first);
            // The parsers fill `addresses`, but ResolveAddresses reads `ipAddresses`, so the
            // rebuild has to follow the insertion under the same lock.
            cache_.RebuildIpAddresses();
            *learnedTtl = parsed->second;
        }
        SaveCache();
    } catch (const std::exception& e) {
        engine::Log::Error("[" + ResolverName() + "] reply for " + hostName + " not read: " + e.what());
    }
}

}  // namespace QV::Dns
