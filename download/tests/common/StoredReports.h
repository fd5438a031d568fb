#pragma once
// A log client of the test's own on a store in a temporary folder, and the download layer's reports read
// back as the rows it stored: what the log service would receive.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/util/JsonValue.h"
#include "net/log/LogSendStrategy.h"
#include "net/log/WLogClient.h"
#include "net/tests/log/LogTestSupport.h"
#include "net/tests/log/RawStore.h"

namespace QVFramework::Download::test {

// One stored report: its record's event_type, and type, name and extra of its event_info.
struct StoredReport {
    std::string eventType;
    std::string type;
    std::string name;
    std::string extra;
};

class StoredReports {
  public:
    // The application "net.qv.test" 1.2.3 in `dir` (data in dir/data), and a client receiving the reports.
    explicit StoredReports(const std::filesystem::path& dir) : dir_(dir) {
        EXPECT_TRUE(qvtest::ConfigureTestApplication(dir));
        // Idle passes never come: every row is stored through its report's wake-up.
        client_ = std::make_unique<QV::Log::WLogClient>(
            QV::Log::WLogClient::Options{dir / "QVLog.db", std::chrono::hours(1)});
        client_->Initialization();
    }
    ~StoredReports() { client_.reset(); }

    // The rows of the table by ascending ID, once everything reported so far is stored.
    std::vector<StoredReport> Rows(QV::Log::LogSendStrategy table) {
        EXPECT_TRUE(client_->WaitForStored(std::chrono::seconds(30)));
        qvtest::RawStore raw(dir_ / "QVLog.db");
        std::vector<StoredReport> rows;
        const std::string name(QV::Log::LogSendStrategyName(table));
        for (const std::string& column : raw.Column("SELECT event_value FROM " + name + " ORDER BY ID")) {
            const JsonValue record = qvtest::Parse(PercentDecode(column));
            const JsonValue value = qvtest::Parse(qvtest::TextAt(record, {"event_value"}));
            rows.push_back({qvtest::TextAt(record, {"event_type"}),
                            qvtest::TextAt(value, {"event_info", "type"}),
                            qvtest::TextAt(value, {"event_info", "name"}),
                            qvtest::TextAt(value, {"event_info", "extra"})});
        }
        return rows;
    }

    // Rows of both tables the reports go to (information, then errors) whose type is `type`.
    std::vector<StoredReport> OfType(std::string_view type) {
        std::vector<StoredReport> found;
        for (const auto table : {QV::Log::LogSendStrategy::Flexible, QV::Log::LogSendStrategy::Send})
            for (StoredReport& row : Rows(table))
                if (row.type == type) found.push_back(std::move(row));
        return found;
    }

  private:
    // The store keeps event_value percent-encoded (%XX for every byte but A-Z a-z 0-9 - _ . ~).
    static std::string PercentDecode(std::string_view text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() &&
                std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    }

    std::filesystem::path dir_;
    std::unique_ptr<QV::Log::WLogClient> client_;
};

inline bool operator==(const StoredReport& a, const StoredReport& b) {
    return a.eventType == b.eventType && a.type == b.type && a.name == b.name && a.extra == b.extra;
}
inline std::ostream& operator<<(std::ostream& out, const StoredReport& r) {
    return out << "{" << r.eventType << ", " << r.type << ", " << r.name << ", " << r.extra << "}";
}

}  // namespace QVFramework::Download::test
