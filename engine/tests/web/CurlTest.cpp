// The shared curl set-up on plain easy transfers, as the clients that run their own (the agreement check,
// the probe) use it: TLS checks, redirects, time-outs and header lists against local peers.

#include "engine/web/Curl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/TestCa.h"

namespace engine {
namespace {

using testsupport::HttpExchange;
using testsupport::HttpReply;
using testsupport::LocalHttpServer;

// The branches run in order and the first match answers; a target that matches none gets a 404
// with no body. The Location of "/old" is relative, so it keeps the scheme, host and port of the
// request it answers.
HttpReply Route(const HttpExchange& e) {
    if (e.target == "/text") return {200, {}, "hello"};
    if (e.target == "/old") return {302, {{"Location", "/text"}}, ""};
    if (e.target == "/to-file") return {302, {{"Location", "file:///etc/passwd"}}, ""};
    if (e.target.starts_with("/goto/")) return {302, {{"Location", e.target.substr(6)}}, ""};
    if (e.target == "/silent") {
        HttpReply reply;
        reply.silent = true;
        return reply;
    }
    return {404, {}, ""};
}

// Curl may call this several times for one body, so it appends. It must return the number of bytes
// it was given; curl takes a different number as a write error and ends the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct Outcome {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// Runs one blocking transfer on a new easy handle, so no connection or option carries over from an
// earlier call. The header list stays the caller's and must live until this returns, because curl
// keeps the pointer and does not copy the list.
Outcome Perform(const std::string& url, const CurlTransport& transport,
                const CurlHeaderList* headers = nullptr) {
    InitCurlOnce();
    Outcome outcome;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    EXPECT_NE(nullptr, easy);
    CURL* e = easy.get();
    EXPECT_TRUE(SetTransportOptions(e, url, transport));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
    // The options are variadic, so the compiler converts nothing: the pointer has to be passed as
    // the void* that Collect gets back.
    curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(&outcome.body));
    if (headers != nullptr) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers->Get());
    outcome.code = curl_easy_perform(e);
    // Gives the last status received: 200 after a followed redirect, not the 302 before it, and 0
    // when no response came. Curl writes through a long*, hence the type of the field.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &outcome.status);
    return outcome;
}

TEST(CurlTest, TlsPeersAreCheckedAgainstTheCaFileAloneWithNoWayAround) {
    const testsupport::Authority authority = testsupport::MakeAuthority();
    const testsupport::ServerCert good = testsupport::IssueServerCert(authority, {}, {"127.0.0.1"});
    // Signed by the same authority but made out to a name that is not in the server's URL, so its
    // chain holds and the host check alone can refuse it.
    const testsupport::ServerCert misnamed = testsupport::IssueServerCert(authority, {"peer.invalid"}, {});
    testsupport::TempFolder folder;
    const std::string goodCa = folder.Write("good.pem", authority.certPem).string();
    const std::string otherCa = folder.Write("other.pem", testsupport::MakeAuthority().certPem).string();
    const std::string misnamedCa = goodCa;
    LocalHttpServer goodServer(Route, &good);
    LocalHttpServer misnamedServer(Route, &misnamed);
    struct Case {
        const char* what;
        // A reference, so the servers have to be declared before the table and outlive it.
        const LocalHttpServer& server;
        std::string caFile;
        bool accepted;
    };
    const Case cases[] = {
        {"trusted authority", goodServer, goodCa, true},
        {"system authorities", goodServer, "", false},
        {"another authority", goodServer, otherCa, false},
        {"certificate of another host", misnamedServer, misnamedCa, false},
        {"CA file missing", goodServer, folder.Path().string() + "/absent.pem", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CurlTransport transport;
        transport.caFile = c.caFile;
        const Outcome outcome = Perform(c.server.Url("/text"), transport);
        // Compares acceptance alone, as the kinds of refusal give different curl codes; the text
        // of the code is printed on failure.
        EXPECT_EQ(c.accepted, outcome.code == CURLE_OK) << curl_easy_strerror(outcome.code);
        EXPECT_EQ(c.accepted ? "hello" : "", outcome.body);
    }
    // Four of the five cases go to this server, and one of them gets past the handshake.
    EXPECT_EQ(1u, goodServer.Exchanges().size()) << "a refused handshake sends no request";
}

TEST(CurlTest, RedirectsAreFollowedOnlyWhenAskedAndNeverOutOfHttp) {
    LocalHttpServer server(Route);
    CurlTransport stay;
    CurlTransport follow;
    follow.followRedirects = true;
    // With file allowed for the URL, the refusal of "/to-file" below can come from nothing but the
    // separate limit on redirect targets.
    follow.protocols = "http,https,file";  // file: for the URL itself, still not for a redirect

    Outcome outcome = Perform(server.Url("/old"), stay);
    // An unfollowed 302 is a complete transfer to curl, so the code is CURLE_OK and the status
    // tells the two apart.
    EXPECT_EQ(CURLE_OK, outcome.code);
    EXPECT_EQ(302, outcome.status);
    outcome = Perform(server.Url("/old"), follow);
    EXPECT_EQ(CURLE_OK, outcome.code);
    EXPECT_EQ(200, outcome.status);
    EXPECT_EQ("hello", outcome.body);
    outcome = Perform(server.Url("/to-file"), follow);
    EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, outcome.code);
    EXPECT_EQ("", outcome.body);
    // The schemes the URL itself may have.
    EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, Perform("file:///etc/hostname", stay).code);
}

TEST(CurlTest, ARedirectNeverLeavesHttpsForPlainHttp) {
    const testsupport::Authority authority = testsupport::MakeAuthority();
    const testsupport::ServerCert cert = testsupport::IssueServerCert(authority, {}, {"127.0.0.1"});
    testsupport::TempFolder folder;
    LocalHttpServer plain(Route);
    LocalHttpServer secure(Route, &cert);
    CurlTransport follow;
    follow.followRedirects = true;
    follow.caFile = folder.Write("ca.pem", authority.certPem).string();
    std::string upperCase = secure.Url("/goto/" + plain.Url("/text"));
    // Replaces the five letters of the outer scheme and leaves the target after "/goto/" in lower
    // case. A comparison that minds the case of the scheme would miss this URL and let the
    // redirect through.
    upperCase.replace(0, 5, "HTTPS");
    struct Case {
        const char* what;
        std::string url;
        bool followed;
    };
    const Case cases[] = {
        {"https to http", secure.Url("/goto/" + plain.Url("/text")), false},
        {"HTTPS in capitals to http", upperCase, false},
        {"https to https", secure.Url("/old"), true},
        {"http to https", plain.Url("/goto/" + secure.Url("/text")), true},
        {"http to http", plain.Url("/old"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Perform(c.url, follow);
        EXPECT_EQ(c.followed ? CURLE_OK : CURLE_UNSUPPORTED_PROTOCOL, outcome.code)
            << curl_easy_strerror(outcome.code);
        EXPECT_EQ(c.followed ? "hello" : "", outcome.body);
    }
    // The two https cases are refused before they reach "/text" here, and "http to https" fetches
    // it from the secure server. That leaves "http to http", so the count is 1.
    int plainTexts = 0;
    for (const HttpExchange& exchange : plain.Exchanges()) plainTexts += exchange.target == "/text" ? 1 : 0;
    EXPECT_EQ(1, plainTexts) << "only the redirect from http itself may reach the plain server";
}

TEST(CurlTest, TheTotalTimeOutEndsAPeerThatNeverAnswers) {
    LocalHttpServer server(Route);
    CurlTransport transport;
    transport.totalTimeoutMs = 300;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, Perform(server.Url("/silent"), transport).code);
    // Shows that the transfer waited and did not fail at once. The bound lies 50 ms under the 300
    // ms limit to allow for timer rounding, and there is no upper bound that a slow machine could
    // break.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
}

TEST(CurlTest, HeaderListsSendEmptyValuesAndRemoveWhatCurlWouldAdd) {
    LocalHttpServer server(Route);
    CurlHeaderList headers;
    bool hasContentType = false;
    // Curl reads a plain "X-Empty:" line as an order to leave that header out, so the list has to
    // hand over an empty value in another form for the server to see it.
    ASSERT_TRUE(headers.AppendAll({{"X-Empty", ""}, {"X-Tag", "a b"}}, &hasContentType));
    EXPECT_FALSE(hasContentType);
    // The name is in lower case, so the flag is raised only if names are compared without regard
    // to case.
    ASSERT_TRUE(headers.AppendAll({{"content-type", "text/plain"}}, &hasContentType));
    EXPECT_TRUE(hasContentType);
    // A name with nothing after the colon removes a header that curl adds by itself, here its
    // default Accept.
    ASSERT_TRUE(headers.AppendLine("Accept:"));
    // Fatal on failure, because the code below reads the first exchange and follows pointers into
    // it.
    ASSERT_EQ(CURLE_OK, Perform(server.Url("/text"), CurlTransport{}, &headers).code);

    const HttpExchange exchange = server.Exchanges().at(0);
    ASSERT_NE(nullptr, exchange.Header("X-Empty"));
    EXPECT_EQ("", *exchange.Header("X-Empty"));
    ASSERT_NE(nullptr, exchange.Header("X-Tag"));
    EXPECT_EQ("a b", *exchange.Header("X-Tag"));
    ASSERT_NE(nullptr, exchange.Header("Content-Type"));
    EXPECT_EQ("text/plain", *exchange.Header("Content-Type"));
    EXPECT_EQ(nullptr, exchange.Header("Accept"));
}

}  // namespace
}  // namespace engine
