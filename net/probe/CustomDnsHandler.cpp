/*
 * Makes one blocking GET per call, each on its own libcurl handle. Get splits the address, asks
 * the resolver about the host and, when an IP address comes back, hands Run an entry that pins the
 * host to it; PlainGet goes to Run without one. During the transfer the callbacks fill a Transfer
 * on Run's stack, and Run turns that and libcurl's code into an HttpResult. The resolver is called
 * on the caller's thread.
 */
#include "net/probe/CustomDnsHandler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <curl/curl.h>

#include "engine/web/Curl.h"
#include "engine/web/HttpSettings.h"
#include "net/client/IPAddress.h"
#include "net/dns/RedactedText.h"

namespace QV::NetworkProbe {

namespace {

struct Transfer {
    bool headersOnly = false;
    bool headersDone = false;
    long status = 0;
    std::string reason;
    std::string body;
};

// libcurl passes one header line per call, not zero-terminated, so the length comes from size *
// count. Returning anything but that count would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // "HTTP/1.1 200 OK\r\n": a new response (after a 1xx) starts over.
        t.headersDone = false;
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the status is read from 9 and
        // the reason from 13. A line without a second space leaves the reason empty.
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        t.status = first == std::string::npos ? 0 : std::strtol(line.c_str() + first + 1, nullptr, 10);
        t.reason = second == std::string::npos ? "" : line.substr(second + 1);
        while (!t.reason.empty() && (t.reason.back() == '\r' || t.reason.back() == '\n')) t.reason.pop_back();
    } else if ((line == "\r\n" || line == "\n") && t.status >= 200) {
        // The blank line ends a header block. A 1xx block does not count, or a headers-only
        // request would stop before the real response.
        t.headersDone = true;
    }
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    // Taking 0 bytes makes libcurl stop with CURLE_WRITE_ERROR, which Run accepts as completion
    // once headersDone is set.
    if (t.headersOnly) return 0;  // done at the headers: the body is not wanted
    t.body.append(data, size * count);
    return size * count;
}

// Stops a headers-only request whose body is slow to start: OnBody is not called then, and the
// request would otherwise wait for the time-out. A nonzero return ends the transfer with
// CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& t = *static_cast<Transfer*>(user);
    return t.headersOnly && t.headersDone ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Host and port of an absolute http(s) address; false when it does not parse.
bool HostAndPort(const std::string& url, std::string* host, std::string* port) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* part = nullptr;
    // The part is libcurl's own allocation, so it is copied and then released with curl_free. An
    // IPv6 host comes with its brackets.
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return false;
    *host = part;
    curl_free(part);
    // CURLU_DEFAULT_PORT fills in the scheme's port when the address names none, 443 for https.
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) != CURLUE_OK) return false;
    *port = part;
    curl_free(part);
    return true;
}

// An empty resolveEntry leaves the name lookup to libcurl. usedHost is only copied into the
// result; it does not steer the connection.
HttpResult Run(const std::string& url, double timeoutSeconds, bool headersOnly,
               const std::string& resolveEntry, std::string usedHost) {
    engine::InitCurlOnce();
    HttpResult result;
    result.usedHost = std::move(usedHost);
    // All three outlive the handle that points at them.
    Transfer transfer;
    transfer.headersOnly = headersOnly;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    engine::CurlHeaderList resolve;  // curl takes CURLOPT_RESOLVE entries as a list of lines
    // Declared after the objects it points at, so it is destroyed before them.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy || (!resolveEntry.empty() && !resolve.AppendLine(resolveEntry))) {
        result.error = "cannot make an HTTP request";
        return result;
    }
    CURL* e = easy.get();
    engine::CurlTransport transport;
    transport.caFile = engine::HttpSettings::CaFile();
    // curl refuses a negative limit; 0 is none.
    transport.totalTimeoutMs = std::max(0L, static_cast<long>(timeoutSeconds * 1000.0));
    bool ok = engine::SetTransportOptions(e, url, transport);
    // One refused option keeps ok false for good, and the request is then not sent half
    // configured.
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer));
    set(curl_easy_setopt(e, CURLOPT_PROXY, ""));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer));
    set(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress));
    set(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer));
    if (resolve.Get() != nullptr) set(curl_easy_setopt(e, CURLOPT_RESOLVE, resolve.Get()));
    if (!ok) {
        result.error = "cannot make an HTTP request";
        return result;
    }
    const CURLcode code = curl_easy_perform(e);
    // Taken over before the outcome is known, so a transfer that times out in the body still
    // carries its status.
    result.status = transfer.status;
    result.reason = transfer.reason;
    result.body = std::move(transfer.body);
    // Stopping early is a success here, and the code depends on which callback stopped it.
    // Completed says only that a response came: a 404 is Completed too.
    const bool stoppedAtHeaders = headersOnly && transfer.headersDone &&
                                  (code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK);
    if (code == CURLE_OK || stoppedAtHeaders) {
        result.outcome = HttpResult::Outcome::Completed;
        return result;
    }
    result.outcome =
        code == CURLE_OPERATION_TIMEDOUT ? HttpResult::Outcome::Timeout : HttpResult::Outcome::Failed;
    // libcurl's texts may quote the address, whose query can carry a token.
    result.error = Dns::StripQueryStrings(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
    return result;
}

}  // namespace

CustomDnsHandler::CustomDnsHandler(Resolver resolver) : resolver_(std::move(resolver)) {
    if (!resolver_) throw std::invalid_argument("Null dns resolver");
}

HttpResult CustomDnsHandler::Get(const std::string& url, double timeoutSeconds, bool headersOnly) const {
    std::string host;
    std::string port;
    // An address that does not parse still goes to Run, so that libcurl supplies the error text.
    if (!HostAndPort(url, &host, &port)) return Run(url, timeoutSeconds, headersOnly, "", "");
    std::string bare = host;
    // The resolver knows IPv6 hosts without brackets.
    if (bare.size() > 2 && bare.front() == '[') bare = bare.substr(1, bare.size() - 2);
    const std::string address = resolver_(bare);
    const std::optional<WNet::IPAddress> ip = WNet::IPAddress::Parse(address);
    // A resolver answer that equals the host or is not an IP address cannot be pinned; the host is
    // then dialled by name.
    if (address == bare || !ip) return Run(url, timeoutSeconds, headersOnly, "", bare);
    // Dial the address, keep the host name for SNI, the Host header and the certificate check.
    const std::string literal =
        ip->Family() == WNet::AddressFamily::InterNetworkV6 ? "[" + address + "]" : address;
    // libcurl applies an entry only to the same host and port, which is why HostAndPort fills in
    // the default port. The IPv6 address needs brackets because its own colons would blur with the
    // separators.
    return Run(url, timeoutSeconds, headersOnly, bare + ":" + port + ":" + literal, address);
}

HttpResult CustomDnsHandler::PlainGet(const std::string& url, double timeoutSeconds) {
    std::string host;
    std::string port;
    HostAndPort(url, &host, &port);
    return Run(url, timeoutSeconds, false, "", host);
}

}  // namespace QV::NetworkProbe
