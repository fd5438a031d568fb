/*
 * Keeps one report sink for the whole process and passes each report to it. A report copies the
 * shared pointer under the mutex and calls the sink after the mutex is released. A sink can
 * therefore be replaced while a report is running: the copy keeps the old one alive until its call
 * returns.
 */
#include "net/client/NetReportSink.h"

#include <mutex>
#include <string>

#include "frame/log/QVLog.h"

namespace QV::WNet {

namespace {

class LogReportSink final : public INetReportSink {
  public:
    void ReportInfo(std::string_view type, std::string_view name, std::string_view extra) override {
        Write("ReportInfo", type, name, extra);
    }
    void ReportError(std::string_view type, std::string_view name, std::string_view extra) override {
        Write("ReportError", type, name, extra);
    }

  private:
    static void Write(std::string_view kind, std::string_view type, std::string_view name,
                      std::string_view extra) {
        // With an empty name two blanks remain: type "dns_fail" and extra "{}" give
        // "[NetReportSink:ReportError] dns_fail  {}".
        std::string line = "[NetReportSink:";
        line.append(kind).append("] ").append(type).append(" ").append(name).append(" ").append(extra);
        QV::QVLog::Info(line);
    }
};

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<INetReportSink>& InstalledSink() {
    // Built on first use, so a report made before any Install already finds a sink.
    static std::shared_ptr<INetReportSink> sink =
        std::make_shared<LogReportSink>();  // guarded by SinkMutex()
    return sink;
}

std::shared_ptr<INetReportSink> CurrentSink() {
    std::lock_guard lock(SinkMutex());
    return InstalledSink();
}

}  // namespace

void NetReportSink::Install(std::shared_ptr<INetReportSink> sink) {
    // Keeps the stored pointer non-null, because the report functions call through it without a
    // check.
    if (!sink) {
        sink = std::make_shared<LogReportSink>();
    }
    std::lock_guard lock(SinkMutex());
    InstalledSink() = std::move(sink);
}

void NetReportSink::ReportInfo(std::string_view type, std::string_view name, std::string_view extra) {
    CurrentSink()->ReportInfo(type, name, extra);
}

void NetReportSink::ReportError(std::string_view type, std::string_view name, std::string_view extra) {
    CurrentSink()->ReportError(type, name, extra);
}

}  // namespace QV::WNet
