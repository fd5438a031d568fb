/*
 * Turns connection events into JSON records for the log service. An error message is sorted by its
 * code, the chosen function fills a dictionary of fields, and ReportErrorEvent or ReportInfoEvent
 * writes it as text and hands it to NetReportSink. Nothing is kept between calls. A dictionary
 * that cannot be written as JSON costs only its own report and leaves a line in the client log.
 */
#include "net/client/NetReporter.h"

#include <exception>
#include <optional>
#include <string>

#include "frame/log/QVLog.h"
#include "frame/util/QVUtilityJson.h"
#include "net/client/NetReportSink.h"
#include "net/wire/WNetErrors.h"

namespace QV::WNet {

using QVFramework::JsonDictionary;
using QVFramework::JsonValue;

namespace {

// Reports come from socket completion threads too, where nothing may throw: a failure drops the report.
std::optional<std::string> FieldsText(std::string_view eventName, const JsonDictionary& fields) {
    try {
        return QVFramework::QVUtility::Json::ToJson(fields);
    } catch (const std::exception& e) {
        QV::QVLog::Error("[NetReporter] " + std::string(eventName) + " not reported: " + e.what());
        return std::nullopt;
    }
}

}  // namespace

void NetReporter::ReportNetworkError(const IWNetIncomingMessage& message, int reconnectTime) {
    switch (message.ErrorCode()) {
        case WNetErrorCode::kKicked:
        case WNetErrorCode::kOtherDeviceLogin:
            // The server ended the session on purpose: nothing went wrong with the network.
            return;
        case WNetErrorCode::kFirstConnectFailed:
            ReportGateFailed(message, reconnectTime);
            return;
        // A failed lookup has no server address, so only the domain, the text and the time spent
        // resolving are passed on; the reconnect count is not part of this event.
        case WNetErrorCode::kDnsFailed:
            ReportDnsError(message.Domain(), message.ErrorMsg(), message.ResolveTime());
            return;
        // A code without a case of its own lands here, so a new error code is reported as
        // "net_fail" until it gets a case.
        default:
            ReportNetFailed(message, reconnectTime);
            return;
    }
}

void NetReporter::ReportGateFailed(const IWNetIncomingMessage& message, int reconnectTime) {
    JsonDictionary fields;
    fields.Set("domain", JsonValue(message.Domain()));
    fields.Set("extra", JsonValue(message.ErrorMsg()));
    fields.Set("connect_ip", JsonValue(message.ServerAddress()));
    fields.Set("port", JsonValue(message.Port()));
    // No times are taken from the message here; -1 keeps the keys present and cannot be mistaken
    // for a measured 0 ms.
    fields.Set("resolve_time", JsonValue(-1));
    fields.Set("connect_time", JsonValue(-1));
    fields.Set("reconnect_time", JsonValue(reconnectTime));
    ReportErrorEvent("gate_connect_fail", fields);
}

void NetReporter::ReportNetFailed(const IWNetIncomingMessage& message, int reconnectTime) {
    JsonDictionary fields;
    fields.Set("host", JsonValue(message.Domain()));
    fields.Set("protocal", JsonValue("tcp"));
    // Code and port are sent as text in this event, so port 443 becomes "443", while
    // "gate_connect_fail" sends its port as a number.
    fields.Set("errortype", JsonValue(std::to_string(message.ErrorCode())));
    fields.Set("port", JsonValue(std::to_string(message.Port())));
    fields.Set("extra", JsonValue(message.ErrorMsg()));
    fields.Set("connect_ip", JsonValue(message.ServerAddress()));
    fields.Set("resolve_time", JsonValue(-1));
    fields.Set("connect_time", JsonValue(-1));
    fields.Set("reconnect_time", JsonValue(reconnectTime));
    ReportErrorEvent("net_fail", fields);
}

void NetReporter::ReportDnsError(std::string_view domain, std::string_view errorMsg,
                                 std::int64_t resolveTime) {
    JsonDictionary fields;
    fields.Set("domain", JsonValue(domain));
    fields.Set("extra", JsonValue(errorMsg));
    // The key stays in the record with an empty value, since there is no address to give.
    fields.Set("connect_ip", JsonValue(""));
    fields.Set("resolve_time", JsonValue(resolveTime));
    ReportErrorEvent("dns_fail", fields);
}

void NetReporter::ReportConnectSuccess(std::string_view domain, std::string_view ip, int port,
                                       int resolveTime, int connectTime, int reconnectTime) {
    // Uses the same keys as "gate_connect_fail" except "extra", here with the times the caller
    // passes in, so successes and failures can be compared field by field.
    JsonDictionary fields;
    fields.Set("domain", JsonValue(domain));
    fields.Set("connect_ip", JsonValue(ip));
    fields.Set("resolve_time", JsonValue(resolveTime));
    fields.Set("connect_time", JsonValue(connectTime));
    fields.Set("reconnect_time", JsonValue(reconnectTime));
    fields.Set("port", JsonValue(port));
    ReportInfoEvent("gate_connect_success", fields);
}

void NetReporter::ReportErrorEvent(std::string_view eventName, const JsonDictionary& fields) {
    // No text means that FieldsText has already logged the failure; the event is then skipped
    // rather than sent without its fields.
    if (const std::optional<std::string> extra = FieldsText(eventName, fields)) {
        NetReportSink::ReportError(eventName, "", *extra);
    }
}

void NetReporter::ReportInfoEvent(std::string_view eventName, const JsonDictionary& fields) {
    if (const std::optional<std::string> extra = FieldsText(eventName, fields)) {
        NetReportSink::ReportInfo(eventName, "", *extra);
    }
}

}  // namespace QV::WNet
