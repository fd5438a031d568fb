// A log client killed with SIGKILL while it stores and uploads: every record it had stored before the kill
// is still in the store or was accepted by the log service, and the store opens clean.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <set>
#include <string>

#include "net/log/detail/PercentCoding.h"
#include "net/tests/log/LogTestSupport.h"
#include "net/tests/log/RawStore.h"
#include "tools/logservice/LogServicePeer.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace {

using namespace std::chrono_literals;
using qvtest::Parse;
using qvtest::TextAt;

constexpr const char* kSigningText = "Zq8-log-signing-text-for-tests-012";

// The record name ("r17") inside an envelope {device_info, user_info, event_info}.
std::string NameIn(const std::string& envelope) {
    return TextAt(Parse(envelope), {"event_info", "name"});
}

TEST(LogStoreKillTest, KilledMidBurstLosesNoStoredRecord) {
    testsupport::TempFolder folder;
    const testsupport::Authority authority = testsupport::MakeAuthority();
    const std::string caFile = folder.Write("ca.pem", authority.certPem).string();
    logservice::Options options;
    options.signingText = kSigningText;
    options.authority = authority;
    options.maxDateSkewSeconds = 300;
    options.filterDev = R"({"1001": {}})";
    logservice::LogServicePeer peer(options);

    // Bursts of 50 up to 350 (below the Send table's cap of 400, so no row gives way). The kill comes as soon
    // as the last burst is reported, while the core thread gathers and stores it.
    testsupport::Child child = testsupport::StartChild(
        QV_LOG_BURST_CHILD, {folder.Path().string(), "50", "350", peer.BaseUrl(), caFile, kSigningText});
    ASSERT_TRUE(child.ReadUntil("reported 350\n", 120s)) << child.text;
    ::kill(child.pid, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, child.Wait()) << child.text;

    std::set<std::string> kept;
    {
        qvtest::RawStore raw(folder.Path() / "QVLog.db");
        EXPECT_EQ(std::vector<std::string>{"ok"}, raw.Column("PRAGMA integrity_check"));
        for (const auto& column : raw.Column("SELECT event_value FROM Send")) {
            const auto record = Parse(QV::Log::detail::PercentDecode(column));
            kept.insert(NameIn(TextAt(record, {"event_value"})));
        }
    }
    std::set<std::string> uploaded;
    for (const auto& upload : peer.Uploads()) {
        if (upload.replyStatus == 200 && upload.replyBody.find("\"error_code\":0") != std::string::npos)
            uploaded.insert(NameIn(upload.eventValue));
    }
    EXPECT_FALSE(uploaded.empty()) << "no stored record was uploaded before the kill";
    for (int i = 1; i <= 300; ++i) {
        const std::string name = "r" + std::to_string(i);
        EXPECT_TRUE(kept.contains(name) || uploaded.contains(name)) << name << " was lost";
    }
}

}  // namespace
