#pragma once
// The scripts' forwarders into the log client.

#include <string>

namespace QV::Log {

class WLogClientLua {
  public:
    static void SendEvent(std::string json);
    static void SendCacheEvent(std::string json);
    static void SendFlexible(std::string json);
    // Nanoseconds since 1970-01-01 UTC, decimal: the scripts' create_ts.
    static std::string CurrentTime();
};

}  // namespace QV::Log
