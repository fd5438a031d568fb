#pragma once
// The host-name resolution chain offered to HTTP connections as QVUtility::Http's DNS hook: the platform's
// resolver, then the HTTPS DNS resolvers of the area. Every outcome is reported to the log service under
// the category "DNS". One resolution at a time, off the main thread (the resolvers' replies arrive on it).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/util/QVUtilityHttp.h"
#include "net/dns/IDnsResolver.h"

namespace QV::Dns {

enum class DnsArea { Global = 0, ChinaMainland = 1 };

class DnsManager {
  public:
    using ConnectTask = QVFramework::QVUtility::Http::ConnectTask;
    // The platform's lookup of a host name: its addresses as texts; throws std::exception on failure.
    using PlatformLookup = std::function<std::vector<std::string>(const std::string& hostName)>;

    // Made on first use (on the main thread): Init(Global), and ResolveAddress installed as the DNS hook.
    static DnsManager& Instance();

    // Replaces the resolver list: Global asks GoogleHttpDns then TencentApiHttpsDns, ChinaMainland only
    // TencentApiHttpsDns. Their caches live in "<persistent data>/Dns".
    void Init(DnsArea area);
    bool IsInit() const { return init_; }

    // Runs `task` with the addresses of the first source that has any, until one connect succeeds (true).
    // Throws std::invalid_argument "Address task is null" without a task (a caller's bug, also reported).
    bool ResolveAddress(const std::string& hostname, int port, const ConnectTask& task);

    const std::vector<std::shared_ptr<IDnsResolver>>& Resolvers() const { return dnsResolvers_; }
    // Tests: a list of their own, and a platform lookup that needs no name server.
    void SetResolvers(std::vector<std::shared_ptr<IDnsResolver>> resolvers) {
        dnsResolvers_ = std::move(resolvers);
    }
    void SetPlatformLookup(PlatformLookup lookup) { platformLookup_ = std::move(lookup); }
    // The default platform lookup: the system's resolver through Asio.
    static std::vector<std::string> SystemLookup(const std::string& hostName);
    std::thread::id MainThread() const { return mainThread_; }

    // Each writes `message` to the engine's console and reports it as type "DNS" with the message as extra.
    static void ReportDnsError(const std::string& message);
    static void ReportDnsSuccess(const std::string& message);
    static void ReportHttpConnectSuccess(const std::string& message);
    static void ReportHttpConnectError(const std::string& message);

  private:
    DnsManager();

    struct DnsSuccessJson {
        std::string domain;
        std::int64_t resolve_time = -1;
        std::string extra, answer, resolve_type, ttl;
    };
    struct ConnectSuccessJson {
        std::string domain;
        std::int64_t resolve_time = -1;
        std::string connect_ip;
        std::int64_t connect_time = -1;
        std::string extra;
    };
    struct ConnectFailJson {
        std::string domain;
        std::int64_t resolve_time = -1;
        std::string connect_ip;
        std::int64_t connect_time = -1;
        std::string error_type, extra, ping, mtr_info;
    };
    static std::string ToJson(const DnsSuccessJson& record);
    static std::string ToJson(const ConnectSuccessJson& record);
    static std::string ToJson(const ConnectFailJson& record);

    bool ResolveChain(const std::string& hostname, int port, const ConnectTask& task);

    bool init_ = false;
    std::vector<std::shared_ptr<IDnsResolver>> dnsResolvers_;
    DnsSuccessJson dnsSuccessJson_;
    ConnectSuccessJson connectSuccessJson_;
    ConnectFailJson connectFailJson_;
    std::int64_t dnsTime_ = 0;
    std::int64_t connectTime_ = 0;
    PlatformLookup platformLookup_;
    const std::thread::id mainThread_;
};

}  // namespace QV::Dns
