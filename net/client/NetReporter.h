#pragma once
// Connection events reported to the log service (through NetReportSink): connect failures and successes,
// name-resolution failures, and named events with a JSON object of fields. Callable from any thread.

#include <cstdint>
#include <string_view>

#include "frame/util/JsonValue.h"
#include "net/wire/IWNetIncomingMessage.h"

namespace QV::WNet {

class NetReporter {
  public:
    // Sorts an error message by its code: 20008 and 20009 report nothing, 20010 "gate_connect_fail",
    // 20005 "dns_fail", any other "net_fail".
    static void ReportNetworkError(const IWNetIncomingMessage& message, int reconnectTime);
    static void ReportGateFailed(const IWNetIncomingMessage& message, int reconnectTime);
    static void ReportNetFailed(const IWNetIncomingMessage& message, int reconnectTime);
    // resolveTime in milliseconds.
    static void ReportDnsError(std::string_view domain, std::string_view errorMsg, std::int64_t resolveTime);
    // Times in milliseconds; reconnectTime counts attempts.
    static void ReportConnectSuccess(std::string_view domain, std::string_view ip, int port, int resolveTime,
                                     int connectTime, int reconnectTime);

    // The event name as type, an empty name, the fields as one JSON object in their order.
    static void ReportErrorEvent(std::string_view eventName, const QVFramework::JsonDictionary& fields);
    static void ReportInfoEvent(std::string_view eventName, const QVFramework::JsonDictionary& fields);
};

}  // namespace QV::WNet
