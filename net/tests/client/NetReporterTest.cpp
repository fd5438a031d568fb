/*
 * Checks what NetReporter turns network errors and connect results into: the kind and type of the
 * report and its exact JSON text. The fixture installs a capturing sink before each test and
 * removes it afterwards, because the installed sink is shared by the whole process. Tests then
 * compare complete reports, so a changed field order fails as well as a changed value.
 */
#include "net/client/NetReporter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/core/Log.h"
#include "frame/log/QVLog.h"
#include "net/client/NetReportSink.h"
#include "net/tests/client/CapturingReportSink.h"
#include "net/wire/WNetIncomingMessage.h"

namespace {

using QV::WNet::NetReporter;
using QV::WNet::NetReportSink;
using QV::WNet::WNetIncomingMessageType;
using QV::WNet::Impl::WNetIncomingMessage;
using qvtest::CapturingReportSink;
using Report = CapturingReportSink::Report;

// Fills in the same fields for each code, so the code alone decides which of them are reported and
// how.
WNetIncomingMessage ErrorMessage(int code) {
    WNetIncomingMessage message(WNetIncomingMessageType::ErrorMessage);
    message.SetErrorCode(code);
    message.SetErrorMsg("Socket connect complete, Error!!");
    message.SetDomain("gate.example");
    message.SetServerAddress("127.0.0.1");
    message.SetPort(7001);
    // Only the dns_fail row expects this 35; the other reported rows expect -1 as their resolve
    // time.
    message.SetResolveTime(35);
    return message;
}

class NetReporterTest : public testing::Test {
  protected:
    void SetUp() override { NetReportSink::Install(sink_); }
    void TearDown() override { NetReportSink::Install(nullptr); }

    std::shared_ptr<CapturingReportSink> sink_ = std::make_shared<CapturingReportSink>();
};

TEST_F(NetReporterTest, SortsNetworkErrorsByCode) {
    struct Case {
        int code;
        // No value means that nothing may be reported for this code.
        std::optional<Report> expected;
    };
    // 20008 and 20009 stay silent, 20010 and 20005 have report types of their own, and 20003 and
    // 10054 share net_fail with the code written as text.
    const Case cases[] = {
        {20008, std::nullopt},
        {20009, std::nullopt},
        {20010,
         Report{
             "error", "gate_connect_fail", "",
             R"({"domain":"gate.example","extra":"Socket connect complete, Error!!","connect_ip":"127.0.0.1",)"
             R"("port":7001,"resolve_time":-1,"connect_time":-1,"reconnect_time":2})"}},
        {20005,
         Report{"error", "dns_fail", "",
                R"({"domain":"gate.example","extra":"Socket connect complete, Error!!","connect_ip":"",)"
                R"("resolve_time":35})"}},
        {20003,
         Report{"error", "net_fail", "",
                R"({"host":"gate.example","protocal":"tcp","errortype":"20003","port":"7001",)"
                R"("extra":"Socket connect complete, Error!!","connect_ip":"127.0.0.1","resolve_time":-1,)"
                R"("connect_time":-1,"reconnect_time":2})"}},
        {10054,
         Report{"error", "net_fail", "",
                R"({"host":"gate.example","protocal":"tcp","errortype":"10054","port":"7001",)"
                R"("extra":"Socket connect complete, Error!!","connect_ip":"127.0.0.1","resolve_time":-1,)"
                R"("connect_time":-1,"reconnect_time":2})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh sink for each case, so reports of an earlier one cannot be counted here.
        auto sink = std::make_shared<CapturingReportSink>();
        NetReportSink::Install(sink);
        NetReporter::ReportNetworkError(ErrorMessage(c.code), 2);
        const auto reports = sink->Reports();
        if (c.expected) {
            // Has to stop the test on failure, since the next line reads the first report.
            ASSERT_EQ(1u, reports.size());
            EXPECT_EQ(*c.expected, reports[0]);
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
}

TEST_F(NetReporterTest, ReportsAConnectSuccessAsInfo) {
    NetReporter::ReportConnectSuccess("gate.example", "::1", 7001, 12, 48, 1);
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    EXPECT_EQ((std::vector<Report>{{"info", "gate_connect_success", "",
                                    R"({"domain":"gate.example","connect_ip":"::1","resolve_time":12,)"
                                    R"("connect_time":48,"reconnect_time":1,"port":7001})"}}),
              sink_->Reports());
}

TEST_F(NetReporterTest, ReportsALongResolveTimeWhole) {
    // 30000000000 does not fit in 32 bits, whose signed maximum is 2147483647, so a narrower type
    // on the way would change the digits.
    NetReporter::ReportDnsError("gate.example", "DNS parse domainName timeout", 30000000000LL);
    ASSERT_EQ(1u, sink_->Reports().size());
    EXPECT_EQ(R"({"domain":"gate.example","extra":"DNS parse domainName timeout","connect_ip":"",)"
              R"("resolve_time":30000000000})",
              std::get<3>(sink_->Reports()[0]));
}

TEST_F(NetReporterTest, WritesToTheClientLogUntilASinkIsInstalled) {
    NetReportSink::Install(nullptr);
    // The log level is shared by the process, so it is saved here and put back before the checks.
    const int level = QV::QVLog::LogType();
    QV::QVLog::SetLogType(3);
    engine::LogCapture log;
    NetReporter::ReportConnectSuccess("gate.example", "127.0.0.1", 7001, 0, 5, 0);
    QV::QVLog::SetLogType(level);

    EXPECT_TRUE(log.Contains(engine::LogType::Log, "[NetReportSink:ReportInfo] gate_connect_success "));
    // The fixture's sink was taken out at the start of this test, so the report may not reach it.
    EXPECT_TRUE(sink_->Reports().empty());
}

}  // namespace
