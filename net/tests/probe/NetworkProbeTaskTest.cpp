// The network probe against a local HTTPS peer (throw-away CA, a certificate for "localhost", "probe.test"
// and 127.0.0.1) on loopback. Host lookups are answered by the test, so no name server is ever asked.

#include "net/probe/NetworkProbeTask.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/core/Log.h"
#include "engine/web/HttpSettings.h"
#include "net/client/NetReportSink.h"
#include "net/dns/DnsSettings.h"
#include "net/probe/CustomDnsHandler.h"
#include "net/tests/client/CapturingReportSink.h"
#include "tools/netpeers/HttpsPeer.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/TestCa.h"

namespace QV::NetworkProbe {
namespace {

// The fixture hands this to the DNS settings as the Tencent token, and TearDown searches the
// reports and the captured log lines for it. A long digit run keeps a port number or a time in a
// record from matching by chance.
constexpr char kToken[] = "987654321";
using Report = qvtest::CapturingReportSink::Report;

// Wraps `inner` as the string value of "data", so the configuration is JSON inside a JSON string:
// {"a":1} becomes {"data":"{\"a\":1}"}. Quotes and backslashes are the only characters escaped, so
// `inner` must hold no control characters such as a line break.
std::string Config(const std::string& inner) {
    std::string escaped;
    for (char c : inner) {
        if (c == '"' || c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return "{\"data\":\"" + escaped + "\"}";
}

// Points the probe's process-wide settings at one local peer for each test and takes them back
// afterwards. Run() reports before it returns, so most tests set the peer's replies, call it and
// then read sink_.
class NetworkProbeTaskTest : public testing::Test {
  protected:
    // Runs once for the suite, so the tests share one authority and one certificate while each
    // gets its own peer. The name other.test is left out of the certificate, which
    // ChecksReportWhatTheyFound needs for its failing check.
    static void SetUpTestSuite() {
        const testsupport::Authority ca = testsupport::MakeAuthority();
        cert_ = new testsupport::ServerCert(
            testsupport::IssueServerCert(ca, {"localhost", "probe.test"}, {"127.0.0.1"}));
        folder_ = new testsupport::TempFolder;
        caFile_ = new std::filesystem::path(folder_->Write("ca.pem", ca.certPem));
    }
    static void TearDownTestSuite() {
        delete caFile_;
        delete folder_;
        delete cert_;
    }

    // The order matters: the port is known after Start(), and the DNS settings are built from it.
    // A failed ASSERT here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        // The peer's certificate is issued by the suite's own authority, so the HTTP client has to
        // be given that authority's file before it can accept the peer.
        engine::HttpSettings::Set({caFile_->string()});
        peer_ = std::make_unique<netpeers::HttpsPeer>(cert_->certPem, cert_->keyPem);
        ASSERT_TRUE(peer_->Start()) << peer_->Error();
        const std::string port = std::to_string(peer_->Port());
        Dns::DnsSettings dns;
        // Both lookups over HTTPS go to the same peer, one by name and one by address. The
        // certificate covers both forms, and the paths /resolve and /d tell the two apart.
        dns.googleHost = "localhost:" + port;
        dns.tencentAddress = "127.0.0.1:" + port;
        dns.tencentToken = kToken;
        Dns::DnsSettings::Set(dns);
        // Replies a test gets unless it sets others: Google's has a status but no answers and
        // counts as a failed lookup, while "0" counts as a Tencent success with an empty address
        // list.
        peer_->SetReply("/resolve", {200, R"({"Status":0})"});
        peer_->SetReply("/d", {200, "0"});
        NetworkProbeTask::Reset();
        // Takes the place of the system lookup. The thrown text ends up as "error_msg" in the
        // dns_fail record. Tests that call Reset() between cases rely on this resolver staying
        // installed.
        NetworkProbeTask::SetSystemResolver([](const std::string& host) -> std::vector<std::string> {
            if (host == "localhost" || host == "probe.test" || host == "other.test") return {"127.0.0.1"};
            throw std::runtime_error("No such host is known");
        });
        WNet::NetReportSink::Install(sink_);
    }
    void TearDown() override {
        // Reset() replaces sink_, so this scan covers the reports since the last Reset(), whereas
        // capture_ holds the log lines of the whole test.
        for (const Report& report : sink_->Reports()) {
            EXPECT_EQ(std::string::npos, std::get<3>(report).find(kToken)) << std::get<3>(report);
        }
        for (const auto& line : capture_.Lines())
            EXPECT_EQ(std::string::npos, line.text.find(kToken)) << line.text;
        // These settings belong to the process, not to the fixture, so whatever is left set here
        // would reach the next test. peer_ is still running at this point, since members are
        // destroyed after TearDown.
        WNet::NetReportSink::Install(nullptr);
        NetworkProbeTask::SetSystemResolver({});
        NetworkProbeTask::Reset();
        Dns::DnsSettings::Clear();
        engine::HttpSettings::Clear();
    }

    // Uses the name "localhost" because the certificate carries it. The port exists once SetUp has
    // started the peer.
    std::string LoginCentre() const { return "https://localhost:" + std::to_string(peer_->Port()); }
    // "type name" of every report, in order.
    std::vector<std::string> Kinds() const {
        std::vector<std::string> kinds;
        // The DNS records have an empty name, so their entries end in a space, as in "dns_success
        // ".
        for (const auto& [kind, type, name, extra] : sink_->Reports()) kinds.push_back(type + " " + name);
        return kinds;
    }
    // Keeps the order of the reports, so index 0 is the earliest match and a test can tell records
    // of the same type apart by position.
    std::vector<std::string> Extras(std::string_view type, std::string_view name) const {
        std::vector<std::string> extras;
        for (const auto& [kind, t, n, extra] : sink_->Reports())
            if (t == type && n == name) extras.push_back(extra);
        return extras;
    }
    // Starts a new case inside one test: a fresh sink makes the counts begin at zero, and the
    // task's own Reset() brings the time-out back to 10 s. The resolver, the DNS settings and the
    // peer's replies stay as they are.
    void Reset() {
        sink_ = std::make_shared<qvtest::CapturingReportSink>();
        WNet::NetReportSink::Install(sink_);
        NetworkProbeTask::Reset();
    }

    // Pointers, because the three objects are made in SetUpTestSuite and deleted in
    // TearDownTestSuite, not during static initialisation and exit.
    static inline testsupport::ServerCert* cert_ = nullptr;
    static inline testsupport::TempFolder* folder_ = nullptr;
    static inline std::filesystem::path* caFile_ = nullptr;
    // Built together with the fixture and so before SetUp, which puts the lines logged during
    // SetUp under the token scan as well.
    engine::LogCapture capture_;
    std::unique_ptr<netpeers::HttpsPeer> peer_;
    std::shared_ptr<qvtest::CapturingReportSink> sink_ = std::make_shared<qvtest::CapturingReportSink>();
};

// However the fetch fails, the records are the same: the system lookup succeeds, Google fails,
// Tencent succeeds, then one RequestConfig. The code in that last record tells a time-out (1) from
// the other failures (-1).
TEST_F(NetworkProbeTaskTest, FailedConfigurationFetchGivesThreeDnsRecordsAndOneRequestConfig) {
    peer_->SetReply("/d", {200, "127.0.0.1,60"});
    struct Case {
        const char* what;
        std::string url;
        netpeers::Reply detect;
        int code;
        float timeoutSeconds;  // bounds the lookups over HTTPS to the peer too
    };
    // The time-out's reply comes long after any time-out, which is still ample for the lookups before it.
    const Case cases[] = {
        {"refused", "https://localhost:" + std::to_string(testsupport::ClosedLoopbackPort()), {}, -1, 60.0f},
        {"status 500", LoginCentre(), {500, "boom"}, -1, 60.0f},
        {"time-out", LoginCentre(), {200, "{}", std::chrono::minutes(10)}, 1, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // Has to follow Reset(), which would put the time-out back to 10 s.
        NetworkProbeTask::SetTimeoutInSec(c.timeoutSeconds);
        peer_->SetReply("/detect", c.detect);
        NetworkProbeTask::Run(c.url, 0);
        EXPECT_EQ((std::vector<std::string>{"dns_success ", "dns_fail ", "dns_success ",
                                            "NetworkProbeTask RequestConfig"}),
                  Kinds());
        const std::vector<std::string> config = Extras("NetworkProbeTask", "RequestConfig");
        ASSERT_EQ(1u, config.size());
        // "Domain" is the bare host: the port in the URL is left out.
        EXPECT_NE(std::string::npos, config[0].find("\"Domain\":\"localhost\"")) << config[0];
        // The closing brace is part of the search, so "Code" must be the last field and 1 cannot
        // match the start of a longer number such as 10.
        EXPECT_NE(std::string::npos, config[0].find("\"Code\":" + std::to_string(c.code) + "}")) << config[0];
        // The HTTP client must be released on the failing paths too, not just after a full run.
        EXPECT_FALSE(NetworkProbeTask::HasClient());
    }
    // Reads the records of the last case, because each pass through the loop began with a new
    // sink.
    const std::string google = Extras("dns_fail", "")[0];
    EXPECT_NE(std::string::npos, google.find(R"("name":"Google")")) << google;
    EXPECT_NE(std::string::npos, google.find(R"("error_msg":"Google dns resolve failed","code":-1})"))
        << google;
}

// Checks run when Enable is true and the device's number is at most Weight. With weight 50 and
// time-out 7, drawing 50 gives one check and leaves 7 s, while drawing 51 gives none and leaves 10
// s. A configured time-out of 0 keeps the 10 s even when the checks run.
TEST_F(NetworkProbeTaskTest, ConfigurationGatesTheChecks) {
    peer_->SetReply("/check", {204, ""});
    const std::string check = "https://probe.test:" + std::to_string(peer_->Port()) + "/check";
    // EnableHttp stays true and there is one URL, so the number of CheckHttp records depends on
    // Enable, Weight and the drawn number alone.
    const auto config = [&](bool enable, int weight, int timeout) {
        return Config(R"({"Weight":)" + std::to_string(weight) + R"(,"Timeout":)" + std::to_string(timeout) +
                      R"(,"Enable":)" + (enable ? "true" : "false") + R"(,"EnableHttp":true,"HttpUrls":[")" +
                      check + R"("]})");
    };
    struct Case {
        bool enable;
        int weight;
        int random;
        int timeout;
        // Number of CheckHttp records expected, whatever result they carry.
        std::size_t checks;
        // Seconds in force after the run. Whole numbers this small are exact in a float, so
        // comparing with EXPECT_EQ works.
        float timeoutAfter;
    };
    const Case cases[] = {
        {false, 100, 0, 0, 0, 10},                           // switched off
        {true, 0, 0, 0, 1, 10},                              // weight 0: only the device drawing 0
        {true, 0, 1, 0, 0, 10},    {true, 50, 50, 7, 1, 7},  // at most the weight; a time-out replaces 10 s
        {true, 50, 51, 7, 0, 10},                            // not reached: the time-out stays
        {true, 99, 99, 0, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enable << " weight " << c.weight << " random " << c.random);
        // Without this, the 7 s left by the fourth case would show up in the fifth, which expects
        // 10.
        Reset();
        peer_->SetReply("/detect", {200, config(c.enable, c.weight, c.timeout)});
        NetworkProbeTask::Run(LoginCentre(), c.random);
        EXPECT_EQ(c.checks, Extras("NetworkProbeTask", "CheckHttp").size());
        EXPECT_EQ(c.timeoutAfter, NetworkProbeTask::TimeoutInSec());
    }
}

// The result lists URL hosts first, then TCP servers, by first appearance and without ports.
// a.test repeats within the URLs and b.test across the two lists, so each is kept once. "d.test"
// has no port and "e.test:1:2" has two colons, so neither counts as a host:port entry.
TEST_F(NetworkProbeTaskTest, GetAllDomainListsEachHostOnce) {
    ConfigData config;
    config.HttpUrls = {"https://a.test/x", "https://b.test:8443/y", "https://a.test/z"};
    config.TcpServers = {"c.test:1", "b.test:2", "d.test", "e.test:1:2"};
    EXPECT_EQ((std::vector<std::string>{"a.test", "b.test", "c.test"}),
              NetworkProbeTask::GetAllDomain(config));
}

TEST_F(NetworkProbeTaskTest, ChecksReportWhatTheyFound) {
    // A status other than 200 shows that the record carries what the peer answered: it comes back
    // as code 201 with the text "Created".
    peer_->SetReply("/check", {201, "{\"large\":\"body the check never reads\"}"});
    const std::string port = std::to_string(peer_->Port());
    const std::string refused = std::to_string(testsupport::ClosedLoopbackPort());
    peer_->SetReply(
        "/detect",
        {200,
         Config(
             R"({"Weight":100,"Enable":true,"EnableHttp":true,"EnableTcp":true,"HttpUrls":["https://probe.test:)" +
             port + R"(/check","https://other.test:)" + port + R"(/check"],"TcpServers":["probe.test:)" +
             refused + R"(","probe.test","nowhere.test:80"]})")});
    // Any draw up to 100 passes the weight of 100, so 3 lets the checks run.
    NetworkProbeTask::Run(LoginCentre(), 3);

    const std::vector<std::string> http = Extras("NetworkProbeTask", "CheckHttp");
    // Records follow the order of HttpUrls, so http[0] is probe.test and http[1] is other.test.
    ASSERT_EQ(2u, http.size());
    // Dialled at the resolved address, verified as probe.test: the certificate names it.
    EXPECT_TRUE(std::regex_match(
        http[0],
        std::regex(
            R"(\{"RemoteIp":"127\.0\.0\.1","Domain":"probe\.test","ResolveTime":\d+,"ErrorMsg":"Created","Code":201\})")))
        << http[0];
    // other.test is not in the certificate: the check fails although the address answers.
    EXPECT_NE(std::string::npos, http[1].find(R"("Domain":"other.test")")) << http[1];
    EXPECT_NE(std::string::npos, http[1].find(R"("Code":-1})")) << http[1];
    // Both names lead to the same listening address, so the text has to show that the certificate
    // was the reason and not the connection.
    EXPECT_NE(std::string::npos, http[1].find("certificate")) << http[1];
    // Although the address was dialled directly, the Host header has to keep the name and port
    // from the URL.
    bool sawHost = false;
    for (const netpeers::SeenRequest& request : peer_->Requests())
        sawHost |= request.host == "probe.test:" + port;
    EXPECT_TRUE(sawHost);

    // A refused connect completes in time: code 0. The entry without a port and the unresolved host are
    // skipped.
    const std::vector<std::string> tcp = Extras("NetworkProbeTask", "CheckTcp");
    ASSERT_EQ(1u, tcp.size());
    EXPECT_TRUE(std::regex_match(
        tcp[0],
        std::regex(
            R"(\{"RemoteIp":"127\.0\.0\.1","Domain":"probe\.test","ConnectTime":\d+,"ErrorMsg":"","Code":0\})")))
        << tcp[0];

    // The HTTPDNS reply "0": a success without addresses.
    bool sawEmptyTencent = false;
    // Several lookups succeed in this run, so the loop looks for one record that matches instead
    // of relying on a position.
    for (const std::string& extra : Extras("dns_success", "")) {
        sawEmptyTencent |= std::regex_match(
            extra,
            std::regex(
                R"(\{"ip_addresses":\[\],"connect_ip":"","domain":"probe\.test","name":"Tencent","resolve_time":\d+,"error_msg":"","code":0\})"));
    }
    EXPECT_TRUE(sawEmptyTencent);
    const std::vector<std::string> failedLookups = Extras("dns_fail", "");
    // Both fragments must occur in the same record: the host and lookup kind from one end of it,
    // the resolver's exception text from the other.
    bool sawSystemFailure = false;
    for (const std::string& extra : failedLookups)
        sawSystemFailure |=
            extra.find(R"("domain":"nowhere.test","name":"System")") != std::string::npos &&
            extra.find(R"("error_msg":"No such host is known","code":-1})") != std::string::npos;
    EXPECT_TRUE(sawSystemFailure);
}

TEST_F(NetworkProbeTaskTest, TcpConnectThatDoesNotCompleteInTimeIsATimeout) {
    // A listener whose accept queue is full drops further connects: they neither succeed nor fail.
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port, which is read back below for the configuration.
    boost::asio::ip::tcp::acceptor full(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    // The kernel completes connects into this queue without any accept() call. On Linux a backlog
    // of 0 still has room for one connection, so two fillers are enough to fill it.
    full.listen(0);
    // Kept until the end of the test, since a socket that is destroyed closes its connect.
    // Declared after `io`, so the sockets go before the context they belong to.
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> fillers;
    for (int i = 0; i < 2; ++i) {
        // Started at once and never waited for (the context does not run).
        fillers.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
        fillers.back()->async_connect(full.local_endpoint(), [](const boost::system::error_code&) {});
    }
    // The time-out of 1 s from the configuration bounds the TCP check, so the test does not wait
    // the usual 10 s.
    peer_->SetReply(
        "/detect",
        {200,
         Config(R"({"Weight":100,"Timeout":1,"Enable":true,"EnableTcp":true,"TcpServers":["probe.test:)" +
                std::to_string(full.local_endpoint().port()) + R"("]})")});
    NetworkProbeTask::Run(LoginCentre(), 0);
    const std::vector<std::string> tcp = Extras("NetworkProbeTask", "CheckTcp");
    ASSERT_EQ(1u, tcp.size());
    // A time-out has code 1 and its own text, unlike a refused connect, which counts as completed
    // with code 0.
    EXPECT_NE(std::string::npos, tcp[0].find(R"("ErrorMsg":"Timeout","Code":1})")) << tcp[0];
}

// The lookups come before the configuration is parsed, so their records are still present and the
// Crash record is the last one.
TEST_F(NetworkProbeTaskTest, UnreadableConfigurationIsOneCrashRecord) {
    peer_->SetReply("/detect", {200, "not json"});
    peer_->SetReply("/d",
                    {200, "", std::chrono::milliseconds(0), true});  // the HTTPDNS peer drops the connection
    NetworkProbeTask::Run(LoginCentre(), 0);
    EXPECT_EQ(1u, Extras("NetworkProbeTask", "Crash").size());
    EXPECT_EQ("NetworkProbeTask Crash", Kinds().back());
    EXPECT_FALSE(NetworkProbeTask::HasClient());
    // Google's lookup fails in this run as well, so the record has to be picked by its name.
    bool sawTencentFailure = false;
    for (const std::string& extra : Extras("dns_fail", ""))
        sawTencentFailure |= extra.find(R"("name":"Tencent")") != std::string::npos;
    EXPECT_TRUE(sawTencentFailure);
}

// Replies nested too deep read as unreadable, and no record grows with what a peer sent.
TEST_F(NetworkProbeTaskTest, DeepRepliesAreUnreadableAndRecordsKeepPeerTextToASize) {
    // Two million open brackets: a parser that recurses once per level would exhaust its stack.
    const std::string nested(2'000'000, '[');
    peer_->SetReply("/resolve", {200, nested});
    peer_->SetReply("/d", {200, std::string(1 << 20, '7') + ".1"});  // one "address" of a megabyte
    // A bracket needs no escaping, so the outer object stays valid JSON and the depth is met when
    // the inner text is parsed. That is why RequestConfig is reported before Crash.
    peer_->SetReply("/detect", {200, Config(nested)});
    NetworkProbeTask::Run(LoginCentre(), 0);
    EXPECT_EQ((std::vector<std::string>{"dns_success ", "dns_fail ", "dns_success ",
                                        "NetworkProbeTask RequestConfig", "NetworkProbeTask Crash"}),
              Kinds());
    // 3 * 4096 is 12288 bytes, far below the megabyte or more that the peer sends in each reply.
    for (const Report& report : sink_->Reports()) EXPECT_LT(std::get<3>(report).size(), 3u * 4096u);
    ASSERT_EQ(1u, Extras("dns_fail", "").size());
    EXPECT_NE(std::string::npos, Extras("dns_fail", "")[0].find("Google dns reply is not a JSON object"));
    const std::vector<std::string> found = Extras("dns_success", "");
    // found[0] is the system lookup and found[1] is Tencent's. The latter is cut and names the
    // full size: 1048576 digits plus the two characters of ".1" make 1048578.
    ASSERT_EQ(2u, found.size());
    EXPECT_NE(std::string::npos, found[1].find(" ... (1048578 bytes in all)")) << found[1].substr(0, 200);
}

TEST_F(NetworkProbeTaskTest, StartTaskRunsOnAPoolThreadWithTheProvidedAddress) {
    peer_->SetReply("/detect", {404, ""});
    // The provider captures the fixture, so it is cleared again before the fixture goes away.
    NetworkProbeTask::SetLoginCenterUrlProvider([this] { return LoginCentre(); });
    NetworkProbeTask::StartTask();  // returns at once
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for the report and also for the client's release, because the pool thread may still be
    // using the peer after it has reported. The deadline turns a hang into a failed assertion.
    while ((Extras("NetworkProbeTask", "RequestConfig").empty() || NetworkProbeTask::HasClient()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    NetworkProbeTask::SetLoginCenterUrlProvider({});
    ASSERT_EQ(1u, Extras("NetworkProbeTask", "RequestConfig").size());
    EXPECT_NE(std::string::npos, Extras("NetworkProbeTask", "RequestConfig")[0].find("404"))
        << Extras("NetworkProbeTask", "RequestConfig")[0];
}

// The constructor has to throw on an empty resolver, which shows the mistake where the handler is
// made instead of at the first lookup.
TEST_F(NetworkProbeTaskTest, HandlerNeedsAResolver) {
    try {
        // Braces matter here: with parentheses this line would declare a function and construct
        // nothing.
        CustomDnsHandler handler{CustomDnsHandler::Resolver()};
        ADD_FAILURE() << "a handler without a resolver must not be made";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Null dns resolver", e.what());
    }
}

}  // namespace
}  // namespace QV::NetworkProbe
