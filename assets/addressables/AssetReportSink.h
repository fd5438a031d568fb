#pragma once
// Where the asset library's error reports to the log service go (type, name, extra JSON). Until app/ points
// it at the log client, a report is written to the client log at log level.

#include <functional>
#include <string_view>

namespace QV {

class AssetReportSink {
  public:
    using Sink = std::function<void(std::string_view type, std::string_view name, std::string_view extra)>;

    // Empty puts back the sink that writes to the client log. Main thread only.
    static void Install(Sink sink);
    static void ReportError(std::string_view type, std::string_view name, std::string_view extra);
};

}  // namespace QV
