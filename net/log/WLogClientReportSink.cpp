/*
 * Passes the connection library's reports on to the log client's static entry points; the sink
 * holds no client pointer, so each report goes to whichever instance is current when it is made.
 */
#include "net/log/WLogClientReportSink.h"

#include <memory>

#include "net/client/NetReportSink.h"
#include "net/log/WLogClient.h"

namespace QV::Log {

namespace {

class WLogClientReportSink final : public WNet::INetReportSink {
  public:
    void ReportInfo(std::string_view type, std::string_view name, std::string_view extra) override {
        WLogClient::ReportInfo(type, name, extra);
    }
    void ReportError(std::string_view type, std::string_view name, std::string_view extra) override {
        WLogClient::ReportError(type, name, extra);
    }
};

}  // namespace

void InstallWLogClientReportSink() {
    WNet::NetReportSink::Install(std::make_shared<WLogClientReportSink>());
}

}  // namespace QV::Log
