#pragma once
// The probe's HTTP client: GET requests over libcurl that dial the address a resolver picks for the host
// while TLS (SNI and certificate) is still checked against the host name itself. Peers are verified against
// engine::HttpSettings::CaFile() when set, else the system's authorities; no proxy. Any thread.

#include <functional>
#include <string>

namespace QV::NetworkProbe {

struct HttpResult {
    enum class Outcome { Completed, Timeout, Failed };
    Outcome outcome = Outcome::Failed;
    long status = 0;       // of the response; 0 without one
    std::string reason;    // the status line's reason phrase
    std::string body;      // empty for a headers-only request
    std::string error;     // the failure's text, query strings removed
    std::string usedHost;  // the host or address actually dialled
};

class CustomDnsHandler {
  public:
    // An address text for a host name, or the host itself when none is known.
    using Resolver = std::function<std::string(const std::string& host)>;

    // Throws std::invalid_argument "Null dns resolver" for an empty resolver.
    explicit CustomDnsHandler(Resolver resolver);

    // `headersOnly` completes once the response headers have arrived.
    HttpResult Get(const std::string& url, double timeoutSeconds, bool headersOnly) const;
    // The same without a resolver: the host is dialled as it is.
    static HttpResult PlainGet(const std::string& url, double timeoutSeconds);

  private:
    Resolver resolver_;
};

}  // namespace QV::NetworkProbe
