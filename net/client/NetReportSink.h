#pragma once
// Where the connection library's reports to the log service go: info or error, each with a type (category
// or event name), a name and an extra text (JSON for events). Until the log client installs itself, a
// report is written to the client log at log level.

#include <memory>
#include <string_view>

namespace QV::WNet {

class INetReportSink {
  public:
    virtual ~INetReportSink() = default;
    // Called on the reporting thread (main, network or socket completion thread), never under a lock of
    // the library.
    virtual void ReportInfo(std::string_view type, std::string_view name, std::string_view extra) = 0;
    virtual void ReportError(std::string_view type, std::string_view name, std::string_view extra) = 0;
};

class NetReportSink {
  public:
    // Process-wide. Null puts back the sink that writes to the client log.
    static void Install(std::shared_ptr<INetReportSink> sink);

    static void ReportInfo(std::string_view type, std::string_view name, std::string_view extra);
    static void ReportError(std::string_view type, std::string_view name, std::string_view extra);
};

}  // namespace QV::WNet
