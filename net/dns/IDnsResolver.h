#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QV::Dns {

class IDnsResolver {
  public:
    virtual ~IDnsResolver() = default;
    // The addresses of `hostName`, or none; `ttl` gets the seconds the answer may be kept.
    virtual std::optional<std::vector<std::string>> ResolveAddresses(const std::string& hostName,
                                                                     std::int64_t& ttl) = 0;
    virtual std::string ResolverName() const = 0;
    // True for a host that must never be sent to this resolver.
    virtual bool IgnoreHostName(const std::string& hostName) const = 0;
};

}  // namespace QV::Dns
