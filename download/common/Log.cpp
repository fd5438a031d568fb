/*
 * Routes messages to the engine's log, the log service or both, picking the record kind from a
 * flag or an event type.
 */
#include "download/common/Log.h"

#include "engine/core/Log.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/WLogClient.h"

namespace QVFramework::Download {

using QV::Log::WLogClient;

void Log::ReportInfo(std::string_view funcName, std::string_view message, bool isError) {
    if (isError)
        WLogClient::ReportError(kCategory, funcName, message);
    else
        WLogClient::ReportInfo(kCategory, funcName, message);
}

void Log::Error(std::string_view message) {
    engine::Log::Error(message);
    WLogClient::ReportError(kCategory, "Error", message);
}

void Log::Exception(const std::exception& e) {
    // Does not reach the log service, unlike Error, so exceptions caught by Guarded show up only
    // locally.
    engine::Log::Exception(e.what());
}

void Log::ReportResourceFailed(std::string_view message, std::string_view cdn) {
    // The cdn becomes part of the function name, which keeps each server's records apart.
    WLogClient::ReportInfo(kCategory, "ResourceUpdateFailed-" + std::string(cdn), message);
}

void Log::ReportInfoByEvent(std::string_view eventName, const JsonDictionary& fields,
                            std::string_view eventType) {
    const std::string json = QVUtility::Json::ToJson(fields);
    // The match is exact: "Error" would be filed as information.
    if (eventType == "error")
        WLogClient::ReportError(eventName, "", json);
    else
        WLogClient::ReportInfo(eventName, "", json);
}

}  // namespace QVFramework::Download
