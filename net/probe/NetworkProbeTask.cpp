/*
 * Runs the probe in one pass: StartTask picks the inputs on the main thread, and Run creates the
 * HTTP client and drives Body on the pool thread. The resolvers add their answers to a shared map,
 * and the later HTTP and TCP checks dial from that map, so a host has to be resolved before it is
 * checked. One mutex guards the shared state and is released before network work starts. Run
 * replaces the client at its start and drops it at its end, so two runs must not overlap.
 */
#include "net/probe/NetworkProbeTask.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <curl/curl.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "frame/root/ThreadedRunner.h"
#include "net/client/IPAddress.h"
#include "net/client/NetReportSink.h"
#include "net/dns/DnsManager.h"
#include "net/dns/DnsSettings.h"
#include "net/dns/RedactedText.h"
#include "net/probe/CustomDnsHandler.h"

namespace QV::NetworkProbe {

namespace {

using Clock = std::chrono::steady_clock;
using SystemResolver = std::function<std::vector<std::string>(const std::string&)>;

// Everything but the time-out is reached under the mutex; the time-out is atomic, so it can be
// read without taking the lock.
struct State {
    std::mutex mutex;
    std::function<std::string()> loginCenterUrl;               // guarded by mutex
    SystemResolver systemResolver;                             // guarded by mutex
    // Addresses per host in the order they were found, without duplicates. The first one is the
    // one that gets dialled.
    std::map<std::string, std::vector<std::string>> resolved;  // guarded by mutex
    std::unique_ptr<CustomDnsHandler> client;                  // guarded by mutex
    std::atomic<float> timeoutInSec{NetworkProbeTask::kDefaultTimeoutInSec};
};

State& Shared() {
    static State* const state = new State();  // pool tasks may outlive static destruction
    return *state;
}

int ElapsedMs(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Cut to whole milliseconds: 1.5 seconds gives 1500.
std::chrono::milliseconds Timeout() {
    return std::chrono::milliseconds(static_cast<long long>(NetworkProbeTask::TimeoutInSec() * 1000.0f));
}

void ReportInfo(std::string_view type, std::string_view name, const std::string& value) {
    WNet::NetReportSink::ReportInfo(type, name, value);
}

// Appends instead of replacing, so the first resolver to answer for a host decides the front
// address. An empty answer still creates an entry, which ResolvedAddresses returns as an empty
// list, just as for an unknown host.
void AddResolved(const std::string& host, const std::vector<std::string>& addresses) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    std::vector<std::string>& known = state.resolved[host];
    for (const std::string& address : addresses)
        if (std::find(known.begin(), known.end(), address) == known.end()) known.push_back(address);
}

// Gives an empty string when the address does not parse. Callers use the result as a key of the
// resolved map.
std::string HostOfUrl(const std::string& url) {
    CURLU* parsed = curl_url();
    std::string host;
    char* part = nullptr;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(parsed);
    // CustomDnsHandler::Get also strips the brackets before it asks the resolver, so both sides
    // look up an IPv6 host under the same key.
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    return host;
}

// Keeps empty pieces: "a:80" gives two parts, "a:" gives "a" and an empty one, and a text without
// a colon gives one. An IPv6 literal splits into more than two, which the callers pass over.
std::vector<std::string> SplitColon(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(':', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The lock covers only the look-up. Holding it during a request would deadlock, because Get calls
// back into ResolveAddress, which takes the same mutex. The reference stays valid until Run drops
// the client.
const CustomDnsHandler& Client() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    if (!state.client) throw std::logic_error("the probe's HTTP client is gone");
    return *state.client;
}

// Meant for results the caller has already judged a failure: a completed one is described by its
// status, the others by libcurl's text.
std::string FailureText(const HttpResult& result) {
    if (result.outcome == HttpResult::Outcome::Completed)
        return "Response status code does not indicate success: " + std::to_string(result.status) + " (" +
               result.reason + ").";
    return result.error;
}

// Code 1 stands for a time-out and -1 for other failures. The text may quote a request address, so
// its query string is cut before the record leaves.
void ReportDnsFail(const std::string& mode, const std::string& host, int code, const std::string& text,
                   int ms) {
    DnsLogData data;
    data.name = mode;
    data.domain = host;
    data.code = code;
    data.error_msg = Dns::StripQueryStrings(text);
    data.resolve_time = ms;
    ReportInfo("dns_fail", "", data.ToJson());
}

void ReportDnsSuccess(const std::string& mode, const std::string& host,
                      const std::vector<std::string>& addresses, int ms) {
    DnsLogData data;
    data.name = mode;
    data.domain = host;
    data.ip_addresses = addresses;
    // The front of this resolver's own answers; the address dialled later may come from an earlier
    // resolver. An empty list is still reported as a success, with no connect_ip.
    data.connect_ip = addresses.empty() ? "" : addresses.front();
    data.resolve_time = ms;
    ReportInfo("dns_success", "", data.ToJson());
}

// The Google and Tencent fetches: the body, or "" after reporting the failure.
std::string Fetch(const std::string& mode, const std::string& host, const std::string& url,
                  bool throughClient, Clock::time_point start) {
    // Going through the client lets the service's own host use an address already in the map;
    // PlainGet leaves its lookup to libcurl.
    const double timeout = NetworkProbeTask::TimeoutInSec();
    const HttpResult result =
        throughClient ? Client().Get(url, timeout, false) : CustomDnsHandler::PlainGet(url, timeout);
    // A 2xx reply with an empty body also returns an empty string, but without a failure record
    // from here.
    if (result.outcome == HttpResult::Outcome::Completed && result.status >= 200 && result.status < 300)
        return result.body;
    ReportDnsFail(mode, host, result.outcome == HttpResult::Outcome::Timeout ? 1 : -1, FailureText(result),
                  ElapsedMs(start));
    return {};
}

// A blocking system lookup cannot be cancelled, so it runs on a thread of its own and this one
// waits for at most the time-out.
void SystemResolve(const std::string& host) {
    // Shared ownership keeps this alive for whichever thread finishes last: after a time-out the
    // lookup thread still writes its result here.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;               // guarded by mutex
        std::vector<std::string> addresses;  // guarded by mutex
        std::optional<std::string> failure;  // guarded by mutex
    };
    SystemResolver resolver;
    {
        State& state = Shared();
        std::lock_guard lock(state.mutex);
        // Copied under the lock and called without it, so SetSystemResolver may swap it while a
        // lookup is running.
        resolver =
            state.systemResolver ? state.systemResolver : SystemResolver(&Dns::DnsManager::SystemLookup);
    }
    const Clock::time_point start = Clock::now();
    auto lookup = std::make_shared<Lookup>();
    // Detached: a lookup that outlasts the time-out finishes on its own and is ignored.
    std::thread([lookup, resolver, host] {
        // Collected in locals without the lock. If the thread held the lock during the lookup,
        // wait_for could not take it back when the time is up. An exception leaving the thread
        // would end the process, so a failure is carried over as text.
        std::vector<std::string> addresses;
        std::optional<std::string> failure;
        try {
            addresses = resolver(host);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        {
            std::lock_guard lock(lookup->mutex);
            lookup->finished = true;
            lookup->addresses = std::move(addresses);
            lookup->failure = std::move(failure);
        }
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    // The predicate covers a lookup that finished before the wait began as well as spurious
    // wake-ups.
    if (!lookup->done.wait_for(lock, Timeout(), [&] { return lookup->finished; })) {
        lock.unlock();
        ReportDnsFail("System", host, 1, "timeout", ElapsedMs(start));
        return;
    }
    const std::vector<std::string> addresses = lookup->addresses;
    const std::optional<std::string> failure = lookup->failure;
    lock.unlock();
    if (failure) {
        ReportDnsFail("System", host, -1, *failure, ElapsedMs(start));
        return;
    }
    AddResolved(host, addresses);
    ReportDnsSuccess("System", host, addresses, ElapsedMs(start));
}

void GoogleResolve(const std::string& host) {
    const Clock::time_point start = Clock::now();
    const std::string body =
        Fetch("Google", host, "https://" + Dns::DnsSettings::Current().googleHost + "/resolve?name=" + host,
              true, start);
    // A reply that does not parse is reported here and goes no further, so ThreeWayResolve still
    // reaches the next resolver.
    try {
        // An empty body and a reply without an Answer list end the same way, as a failed resolve.
        // An empty Answer list counts as an answer.
        const std::optional<std::vector<std::string>> answers =
            body.empty() ? std::nullopt : ParseGoogleAnswers(body);
        if (!answers) {
            ReportDnsFail("Google", host, -1, "Google dns resolve failed", ElapsedMs(start));
            return;
        }
        AddResolved(host, *answers);
        ReportDnsSuccess("Google", host, *answers, ElapsedMs(start));
    } catch (const std::exception& e) {
        ReportDnsFail("Google", host, -1, e.what(), ElapsedMs(start));
    }
}

void TencentResolve(const std::string& host) {
    const Clock::time_point start = Clock::now();
    // One snapshot, so address and token belong to the same settings.
    const Dns::DnsSettings dns = Dns::DnsSettings::Current();
    const std::string url =
        "https://" + dns.tencentAddress + "/d?dn=" + host + "&token=" + dns.tencentToken + "&ttl=1";
    const std::string body = Fetch("Tencent", host, url, false, start);
    // Fetch has already recorded a failed request.
    if (body.empty()) return;
    std::vector<std::string> addresses;
    std::size_t begin = 0;
    // Pieces are separated by ';' and cut at their first ','. In "x.y,60;0;" the pieces are
    // "x.y,60", "0" and an empty one, and only "x.y" is kept. The dot test also drops plain IPv6
    // texts.
    for (;;) {
        const std::size_t end = body.find(';', begin);
        const std::string piece =
            body.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const std::string address = piece.substr(0, piece.find(','));
        if (!address.empty() && address != "0" && address.find('.') != std::string::npos)
            addresses.push_back(address);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    AddResolved(host, addresses);
    ReportDnsSuccess("Tencent", host, addresses, ElapsedMs(start));
}

// The order sets the preference, since the first address found is the one dialled. The three run
// one after another and each may use the whole time-out, so at the default of 10 seconds a dead
// host can take about 30.
void ThreeWayResolve(const std::string& host) {
    SystemResolve(host);
    GoogleResolve(host);
    TencentResolve(host);
}

std::string RequestConfig(const std::string& loginCenterUrl, const std::string& host) {
    const Clock::time_point start = Clock::now();
    // The path is appended as it is, so the base address should not end in a slash.
    const HttpResult result =
        Client().Get(loginCenterUrl + "/detect", NetworkProbeTask::TimeoutInSec(), false);
    HttpLogData data;
    data.Domain = host;
    data.ResolveTime = ElapsedMs(start);
    const bool ok =
        result.outcome == HttpResult::Outcome::Completed && result.status >= 200 && result.status < 300;
    if (!ok) {
        // Code and ErrorMsg are filled in for a failure only; a success keeps the record's
        // defaults.
        data.Code = result.outcome == HttpResult::Outcome::Timeout ? 1 : -1;
        data.ErrorMsg = FailureText(result);
    }
    ReportInfo("NetworkProbeTask", "RequestConfig", data.ToJson());
    // The empty string tells Body to stop; the record above already holds the reason.
    return ok ? result.body : std::string();
}

// Asks for the headers only, since reachability is what counts. A completed request is recorded
// with its HTTP status whatever that is, so a 404 gives Code 404, while 1 and -1 mark a time-out
// and a failed transfer.
void CheckHttp(const std::string& url) {
    const Clock::time_point start = Clock::now();
    const HttpResult result = Client().Get(url, NetworkProbeTask::TimeoutInSec(), true);
    HttpLogData data;
    data.Domain = HostOfUrl(url);
    data.RemoteIp = result.usedHost;
    data.ResolveTime = ElapsedMs(start);
    switch (result.outcome) {
        case HttpResult::Outcome::Completed:
            data.Code = static_cast<int>(result.status);
            data.ErrorMsg = result.reason;
            break;
        case HttpResult::Outcome::Timeout:
            data.Code = 1;
            data.ErrorMsg = result.error;
            break;
        case HttpResult::Outcome::Failed:
            data.Code = -1;
            data.ErrorMsg = result.error;
            break;
    }
    ReportInfo("NetworkProbeTask", "CheckHttp", data.ToJson());
}

void CheckTcp(const std::string& entry) {
    const std::vector<std::string> parts = SplitColon(entry);
    if (parts.size() != 2) return;
    // Reads the map and starts no lookup, so ThreeWayResolve must have run for this host. A host
    // without addresses gets no record.
    const std::vector<std::string> addresses = NetworkProbeTask::ResolvedAddresses(parts[0]);
    if (addresses.empty()) return;
    const std::optional<WNet::IPAddress> ip = WNet::IPAddress::Parse(addresses.front());
    int port = 0;
    try {
        std::size_t used = 0;
        port = std::stoi(parts[1], &used);
        // stoi stops at the first character that is no digit: "80x" gives 80 with used at 2 of 3,
        // and is refused. Text without a number or one too large for int throws and ends the check
        // as well.
        if (used != parts[1].size() || port < 0 || port > 65535) return;
    } catch (const std::exception&) {
        return;
    }
    if (!ip) return;
    TcpLogData data;
    data.Domain = parts[0];
    data.RemoteIp = addresses.front();
    const Clock::time_point start = Clock::now();
    try {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        bool completed = false;
        socket.async_connect(
            {boost::asio::ip::make_address(addresses.front()), static_cast<unsigned short>(port)},
            [&](const boost::system::error_code&) { completed = true; });
        // Returns once the connect has finished or the time is up, and completed tells which. A
        // handler still pending is destroyed with the io_context without being called, so its
        // reference to completed is not used later.
        io.run_for(Timeout());
        if (!completed) {
            data.Code = 1;
            data.ErrorMsg = "Timeout";
        }
    } catch (const std::exception& e) {
        data.Code = -1;
        data.ErrorMsg = e.what();
    }
    data.ConnectTime = ElapsedMs(start);
    ReportInfo("NetworkProbeTask", "CheckTcp", data.ToJson());
}

void Body(const std::string& loginCenterUrl, int randomValue) {
    const std::string host = HostOfUrl(loginCenterUrl);
    // Comes first so that the configuration request can dial an address found here.
    ThreeWayResolve(host);
    const std::string body = RequestConfig(loginCenterUrl, host);
    if (body.empty()) return;
    const std::optional<ConfigData> config = ConfigData::FromResponse(body);
    // The throw ends the run; Run catches it and reports it as a Crash record.
    if (!config) throw std::runtime_error("The probe configuration does not read as {\"data\": ConfigData}");
    // With Weight 30 the values 0 to 30 go on and 31 stops. A Weight of 99 or more lets through
    // the whole range 0 to 99.
    if (!config->Enable || randomValue > config->Weight) return;
    // Zero, which is also what a missing member reads as, keeps the current time-out. A new value
    // applies from the next resolve on and outlasts this run.
    if (config->Timeout != 0) NetworkProbeTask::SetTimeoutInSec(static_cast<float>(config->Timeout));
    // Fills the map for all hosts before the first check, even when both kinds of check are
    // switched off.
    for (const std::string& domain : NetworkProbeTask::GetAllDomain(*config)) ThreeWayResolve(domain);
    if (config->EnableHttp)
        for (const std::string& url : config->HttpUrls) CheckHttp(url);
    if (config->EnableTcp)
        for (const std::string& server : config->TcpServers) CheckTcp(server);
}

}  // namespace

void NetworkProbeTask::SetLoginCenterUrlProvider(std::function<std::string()> provider) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.loginCenterUrl = std::move(provider);
}

void NetworkProbeTask::SetSystemResolver(
    std::function<std::vector<std::string>(const std::string&)> resolver) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.systemResolver = std::move(resolver);
}

void NetworkProbeTask::StartTask() {
    std::function<std::string()> provider;
    {
        State& state = Shared();
        std::lock_guard lock(state.mutex);
        // Copied so that the provider runs outside the lock and may itself call functions of this
        // class that take it.
        provider = state.loginCenterUrl;
    }
    if (!provider) {
        engine::Log::Error("[NetworkProbeTask] no login-centre address: the probe does not run");
        return;
    }
    const std::string url = provider();
    const int randomValue = engine::Random::Range(0, 100);
    // The lambda captures nothing; the address and the value travel as arguments to the pool
    // thread.
    QVFramework::ThreadedRunner::RunShortLiving(
        [](std::string& loginCenterUrl, int& value, int&) { Run(loginCenterUrl, value); }, url, randomValue,
        0);
}

void NetworkProbeTask::Run(const std::string& loginCenterUrl, int randomValue) {
    State& state = Shared();
    try {
        {
            // The scope ends before Body, which takes the same mutex again and again; std::mutex
            // must not be locked twice by one thread.
            std::lock_guard lock(state.mutex);
            state.client = std::make_unique<CustomDnsHandler>(&NetworkProbeTask::ResolveAddress);
        }
        Body(loginCenterUrl, randomValue);
    } catch (const std::exception& e) {
        // The record's value has to be JSON, so the bare text is quoted and escaped.
        ReportInfo("NetworkProbeTask", "Crash", JsonString(Dns::StripQueryStrings(e.what())));
    }
    // Reached after a caught exception too, so HasClient turns false after a failed run as well.
    std::lock_guard lock(state.mutex);
    state.client.reset();
}

// The resolver Run gives to the client. Returning the host itself makes the client dial by name.
std::string NetworkProbeTask::ResolveAddress(const std::string& host) {
    const std::vector<std::string> addresses = ResolvedAddresses(host);
    return addresses.empty() ? host : addresses.front();
}

// Returns a copy, so the caller can walk it while other threads add addresses.
std::vector<std::string> NetworkProbeTask::ResolvedAddresses(const std::string& host) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    const auto it = state.resolved.find(host);
    return it == state.resolved.end() ? std::vector<std::string>() : it->second;
}

// Lists hosts in the order first seen, HTTP before TCP. A host named in both lists appears once
// and is resolved once; entries without a readable host are skipped.
std::vector<std::string> NetworkProbeTask::GetAllDomain(const ConfigData& config) {
    std::vector<std::string> hosts;
    const auto add = [&](const std::string& host) {
        if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end())
            hosts.push_back(host);
    };
    for (const std::string& url : config.HttpUrls) add(HostOfUrl(url));
    for (const std::string& server : config.TcpServers) {
        const std::vector<std::string> parts = SplitColon(server);
        if (parts.size() == 2) add(parts[0]);
    }
    return hosts;
}

// Both lists name the same host, so GetAllDomain yields one entry, and Weight 100 passes for the
// values StartTask draws.
ConfigData NetworkProbeTask::CreateTestData() {
    ConfigData config;
    config.Weight = 100;
    config.Enable = true;
    config.EnableTcp = true;
    config.EnableHttp = true;
    config.HttpUrls = {"https://probe.example.test:40031"};
    config.TcpServers = {"probe.example.test:40011"};
    return config;
}

float NetworkProbeTask::TimeoutInSec() {
    return Shared().timeoutInSec.load();
}

void NetworkProbeTask::SetTimeoutInSec(float seconds) {
    Shared().timeoutInSec.store(seconds);
}

bool NetworkProbeTask::HasClient() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    return state.client != nullptr;
}

// Leaves the client and the two installed callbacks as they are.
void NetworkProbeTask::Reset() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.resolved.clear();
    state.timeoutInSec.store(kDefaultTimeoutInSec);
}

}  // namespace QV::NetworkProbe
