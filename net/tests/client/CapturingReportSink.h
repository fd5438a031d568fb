#pragma once
// A report sink that keeps every report, for tests that assert what reached the log service.

#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "net/client/NetReportSink.h"

namespace qvtest {

class CapturingReportSink final : public QV::WNet::INetReportSink {
  public:
    using Report = std::tuple<std::string, std::string, std::string, std::string>;  // kind, type, name, extra

    void ReportInfo(std::string_view type, std::string_view name, std::string_view extra) override {
        Add("info", type, name, extra);
    }
    void ReportError(std::string_view type, std::string_view name, std::string_view extra) override {
        Add("error", type, name, extra);
    }
    std::vector<Report> Reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

  private:
    void Add(std::string kind, std::string_view type, std::string_view name, std::string_view extra) {
        std::lock_guard lock(mutex_);
        reports_.emplace_back(std::move(kind), std::string(type), std::string(name), std::string(extra));
    }

    mutable std::mutex mutex_;
    std::vector<Report> reports_;  // guarded by mutex_
};

}  // namespace qvtest
