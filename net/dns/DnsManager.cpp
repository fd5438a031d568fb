/*
 * Finds addresses for a host and has the caller's task connect to them, trying a literal IP first,
 * then the platform lookup, then the HTTPS resolvers in list order. The task answers with the
 * connected address, and an empty string means that it failed. ResolveAddress checks the arguments
 * and turns exceptions from the chain into a report and false; ResolveChain does the walking. The
 * report records and timings are members that each resolution overwrites, which is why two must
 * not overlap.
 */
#include "net/dns/DnsManager.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "net/client/IPAddress.h"
#include "net/client/NetReportSink.h"
#include "net/detail/PeerInput.h"
#include "net/dns/GoogleHttpDns.h"
#include "net/dns/RedactedText.h"
#include "net/dns/TencentApiHttpsDns.h"

namespace QV::Dns {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void Text(Writer& writer, const char* key, const std::string& value) {
    writer.Key(key);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void Number(Writer& writer, const char* key, std::int64_t value) {
    writer.Key(key);
    writer.Int64(value);
}

// Supplies the outer braces, so `fill` writes only the members. The text is copied out before the
// buffer goes.
template <typename Fill>
std::string Object(Fill fill) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    fill(writer);
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// The steady clock keeps a change of the system time out of the measurement. Fractions are cut:
// 1.9 ms counts as 1.
std::int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

void Report(bool error, const char* name, const std::string& message) {
    // Query strings are removed once, ahead of both outputs, so the console and the report carry
    // the same shortened text.
    const std::string safe = StripQueryStrings(message);
    engine::Log::Info(safe);
    if (error) {
        WNet::NetReportSink::ReportError("DNS", name, safe);
    } else {
        WNet::NetReportSink::ReportInfo("DNS", name, safe);
    }
}

}  // namespace

DnsManager& DnsManager::Instance() {
    // Never destroyed: the hook may be consulted during shutdown.
    static DnsManager* const instance = [] {
        auto* manager = new DnsManager();
        manager->Init(DnsArea::Global);
        // The hook calls Instance() again, so it must not run before this initialiser has
        // returned: re-entering a static that is still being built is undefined. Later calls find
        // the finished pointer.
        QVFramework::QVUtility::Http::SetDnsResolver(
            [](const std::string& hostName, int port, const ConnectTask& task) {
                return DnsManager::Instance().ResolveAddress(hostName, port, task);
            });
        return manager;
    }();
    return *instance;
}

std::vector<std::string> DnsManager::SystemLookup(const std::string& hostName) {
    // The context is never run, because this form of resolve blocks and needs no event loop.
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    std::vector<std::string> addresses;
    // The service name is empty, so the endpoints carry no useful port; the task gets the port
    // separately.
    for (const auto& entry : resolver.resolve(hostName, ""))  // throws boost::system::system_error
        addresses.push_back(entry.endpoint().address().to_string());
    return addresses;
}

// The constructing thread is recorded as the main thread and handed to each resolver that Init
// makes, so the first Instance() call has to come from there.
DnsManager::DnsManager() : platformLookup_(&SystemLookup), mainThread_(std::this_thread::get_id()) {}

void DnsManager::Init(DnsArea area) {
    init_ = true;
    // ResolveChain iterates over this list, so Init must not run during a resolution: clearing it
    // would invalidate the loop.
    dnsResolvers_.clear();
    const std::filesystem::path folder =
        std::filesystem::path(engine::Application::PersistentDataPath()) / "Dns";
    if (area == DnsArea::Global)
        dnsResolvers_.push_back(std::make_shared<GoogleHttpDns>(folder, mainThread_));
    dnsResolvers_.push_back(std::make_shared<TencentApiHttpsDns>(folder, mainThread_));
}

void DnsManager::ReportDnsError(const std::string& message) {
    Report(true, "ReportDnsError", message);
}
void DnsManager::ReportDnsSuccess(const std::string& message) {
    Report(false, "ReportDnsSuccess", message);
}
void DnsManager::ReportHttpConnectSuccess(const std::string& message) {
    Report(false, "ReportHttpConnectSuccess", message);
}
void DnsManager::ReportHttpConnectError(const std::string& message) {
    Report(true, "ReportHttpConnectError", message);
}

std::string DnsManager::ToJson(const DnsSuccessJson& r) {
    // Field names here are the keys the log service receives. resolve_time is written as a number,
    // but ttl is a string in the record and goes out quoted.
    return Object([&](Writer& w) {
        Text(w, "domain", r.domain);
        Number(w, "resolve_time", r.resolve_time);
        Text(w, "extra", r.extra);
        Text(w, "answer", r.answer);
        Text(w, "resolve_type", r.resolve_type);
        Text(w, "ttl", r.ttl);
    });
}

std::string DnsManager::ToJson(const ConnectSuccessJson& r) {
    return Object([&](Writer& w) {
        Text(w, "domain", r.domain);
        Number(w, "resolve_time", r.resolve_time);
        Text(w, "connect_ip", r.connect_ip);
        Number(w, "connect_time", r.connect_time);
        Text(w, "extra", r.extra);
    });
}

std::string DnsManager::ToJson(const ConnectFailJson& r) {
    return Object([&](Writer& w) {
        Text(w, "domain", r.domain);
        Number(w, "resolve_time", r.resolve_time);
        Text(w, "connect_ip", r.connect_ip);
        Number(w, "connect_time", r.connect_time);
        Text(w, "error_type", r.error_type);
        Text(w, "extra", r.extra);
        Text(w, "ping", r.ping);
        Text(w, "mtr_info", r.mtr_info);
    });
}

bool DnsManager::ResolveAddress(const std::string& hostname, int port, const ConnectTask& task) {
    // Tested outside the try below, so the exception reaches the caller instead of becoming a
    // plain false.
    if (!task) {
        WNet::NetReportSink::ReportError(
            "DNS", "", "ResolveAddress(string hostname, int port,Func<IPAddress[],int,bool> Task)");
        throw std::invalid_argument("Address task is null");
    }
    // A literal address needs no lookup. If the connect fails, the same text still goes through
    // the chain.
    if (const std::optional<WNet::IPAddress> ip = WNet::IPAddress::Parse(hostname)) {
        if (!task({ip->ToString()}, port).empty()) return true;
    }
    try {
        return ResolveChain(hostname, port, task);
    } catch (const std::exception& e) {
        // Failure texts may quote what a service answered: kept to a size.
        ReportDnsError("DNS parse domainName " + hostname + " error : " + WNet::detail::PeerText(e.what()));
        return false;
    }
}

bool DnsManager::ResolveChain(const std::string& hostname, int port, const ConnectTask& task) {
    const std::vector<std::string> platform = platformLookup_(hostname);
    std::string result;
    try {
        // A task that throws counts as a failed connect: it is reported, and the HTTPS resolvers
        // still get their turn. The task is called even when the lookup returned an empty list.
        result = task(platform, port);
    } catch (const std::exception& e) {
        ReportHttpConnectError(WNet::detail::PeerText(e.what()));
        result.clear();
    }
    if (!result.empty()) return true;

    for (const std::shared_ptr<IDnsResolver>& resolver : dnsResolvers_) {
        if (resolver->IgnoreHostName(hostname)) continue;
        const auto resolveStart = std::chrono::steady_clock::now();
        std::int64_t ttl = 0;
        // The resolver sets ttl through the reference; it stays 0 if left alone.
        const std::optional<std::vector<std::string>> addresses = resolver->ResolveAddresses(hostname, ttl);
        // No answer and an empty answer are treated alike, and the next resolver is asked.
        if (!addresses || addresses->empty()) continue;

        // Lookup and connect are timed apart, and this value is used again in the connect record
        // below.
        dnsTime_ = ElapsedMs(resolveStart);
        dnsSuccessJson_.domain = hostname;
        dnsSuccessJson_.resolve_time = dnsTime_;
        dnsSuccessJson_.resolve_type = resolver->ResolverName();
        dnsSuccessJson_.ttl = std::to_string(ttl);
        dnsSuccessJson_.answer = result;  // the platform attempt's result: empty here
        ReportDnsSuccess(ToJson(dnsSuccessJson_));

        const auto connectStart = std::chrono::steady_clock::now();
        // A throw here is not caught locally; it ends the walk and is reported by ResolveAddress.
        const std::string connected = task(*addresses, port);
        connectTime_ = ElapsedMs(connectStart);
        if (!connected.empty()) {
            connectSuccessJson_.domain = hostname;
            connectSuccessJson_.connect_ip = connected;
            connectSuccessJson_.resolve_time = dnsTime_;
            connectSuccessJson_.connect_time = connectTime_;
            connectSuccessJson_.extra.clear();
            ReportHttpConnectSuccess(ToJson(connectSuccessJson_));
            return true;
        }
        // On this path `connected` is empty, so connect_ip goes out as an empty text.
        connectFailJson_.domain = hostname;
        connectFailJson_.connect_ip = connected;
        connectFailJson_.resolve_time = dnsTime_;
        connectFailJson_.connect_time = connectTime_;
        connectFailJson_.extra = "result is null,so ConnectFail";
        connectFailJson_.ping = std::to_string(connectTime_);
        connectFailJson_.mtr_info = connected;
        ReportDnsError(ToJson(connectFailJson_));
        // The first resolver with addresses settles the outcome; those after it are not asked once
        // its connect has failed.
        return false;
    }
    // Reached when each resolver ignored the host or had no addresses, or when the list is empty.
    return false;
}

}  // namespace QV::Dns
