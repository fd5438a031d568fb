/*
 * Holds one replaceable sink in a function-local static and sends each error report to it, or to
 * the client log while it is empty.
 */
#include "assets/addressables/AssetReportSink.h"

#include <string>
#include <utility>

#include "frame/log/QVLog.h"

namespace QV {

namespace {

AssetReportSink::Sink& Installed() {
    static AssetReportSink::Sink sink;  // main thread only
    return sink;
}

}  // namespace

void AssetReportSink::Install(Sink sink) {
    Installed() = std::move(sink);
}

void AssetReportSink::ReportError(std::string_view type, std::string_view name, std::string_view extra) {
    // An empty std::function tests false, which selects the log line below.
    if (const Sink& sink = Installed()) {
        sink(type, name, extra);
        return;
    }
    std::string line = "[AssetReportSink:ReportError] ";
    line.append(type).append(" ").append(name).append(" ").append(extra);
    QVLog::Info(line);
}

}  // namespace QV
