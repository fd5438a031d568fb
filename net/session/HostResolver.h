#pragma once
// How a connection looks up the addresses of its server's host name: the system's lookup by default,
// replaceable so that tests can hand out the loopback addresses they need.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/client/IPAddress.h"

namespace QV::WNet::TCPService {

struct HostLookupResult {
    enum class Failure {
        None,
        SocketError,  // the lookup itself failed (no such host, no name server, ...)
        Other,        // anything else went wrong while finishing the lookup
    };
    std::vector<IPAddress> addresses;  // in the order the lookup gave them; may be empty without a failure
    Failure failure = Failure::None;
    std::string errorText;  // the failure's text
};

class IHostResolver {
  public:
    // Runs once per started lookup, on a thread of the resolver, or on the caller's stack when the answer
    // is known at once. It may run after the caller has lost interest: it owns what it captures.
    using Completion = std::function<void(HostLookupResult result)>;

    virtual ~IHostResolver() = default;
    // Throws (std::exception, with the reason) when the lookup cannot be started; the completion is then
    // never called.
    virtual void ResolveAsync(const std::string& hostName, Completion completion) = 0;
};

// The system's lookup through Asio, shared by every connection of the process. Its thread lives as long as
// the last holder of the resolver.
std::shared_ptr<IHostResolver> SystemHostResolver();

}  // namespace QV::WNet::TCPService
