// The HTTP adapter against the local HTTPS log service: outcomes, bodies, headers, TLS checks, time-outs.

#include "net/http/HttpPackageHelper.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/content/PackageSettings.h"
#include "engine/core/Player.h"
#include "engine/web/HttpSettings.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/root/Stagework.h"
#include "net/http/HttpPackageSettings.h"
#include "tools/logservice/LogServiceForm.h"
#include "tools/logservice/LogServicePeer.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::Http {
namespace {

using QVFramework::HTTPMethods;
using namespace std::chrono_literals;

// Result of one callback. The code starts at 99, which no case expects, so a callback that never
// ran cannot pass for a success (0), a transport failure (-1) or an HTTP status.
struct Outcome {
    int code = 99;
    std::string text;
    std::string error;
    bool onMainThreadInDrain = false;
};

// One peer and one adapter over a queue this test thread drains, as Stagework's update does.
class HttpAdapterTest : public ::testing::Test {
  protected:
    // The adapter member is already built when this runs, and some tests change the settings again
    // later, so they count on each request using the settings current when it is sent. The CA file
    // has to be written before the settings name it.
    void SetUp() override {
        caFile_ = folder_.Write("ca.pem", authority_.certPem).string();
        engine::HttpSettings::Set({caFile_});
        HttpPackageSettings::Set({});
    }
    void TearDown() override {
        // Both settings are static and outlive the fixture; without the reset, a one-second
        // time-out or a CA path in a deleted folder would leak into the next test.
        engine::HttpSettings::Clear();
        HttpPackageSettings::Set({});
    }

    // A peer built from these options presents a certificate from the same authority that caFile_
    // holds, so the adapter accepts it. Tests that want a refusal change one option in a copy.
    logservice::Options PeerOptions() const {
        logservice::Options options;
        options.authority = authority_;
        options.signingText = "Zq8-log-signing-text-for-tests-012";
        return options;
    }

    // Sends one request and drains the queue until its callback ran.
    Outcome Send(HTTPMethods method, const std::string& url,
                 std::optional<HttpPackageHelper::Header> header = {}, const std::string& data = {},
                 bool urlEncoded = false) {
        // The callback shares ownership of both values. If the wait below fails and Send returns
        // early in effect, a callback that runs later still writes to live memory instead of a
        // dead stack frame.
        auto outcome = std::make_shared<Outcome>();
        auto done = std::make_shared<bool>(false);
        // Read before sending: a quick reply could otherwise be counted already, and the wait
        // would ask for one completion too many. With two requests done earlier in the test, this
        // one waits for a count of 3.
        const uint64_t before = helper_.CompletedCount();
        auto handle = helper_.SendRequest(
            method, url, std::move(header), data,
            [this, outcome, done](int code, const std::string& text, const std::string& error) {
                *outcome = {code, text, error, draining_ && std::this_thread::get_id() == mainThread_};
                *done = true;
            },
            urlEncoded);
        EXPECT_NE(nullptr, handle);
        // Completion is counted when the reply is queued, not when the callback runs, which is why
        // the wait can end while the done flag is still false.
        EXPECT_TRUE(helper_.WaitForCompleted(before + 1, 60s));
        EXPECT_FALSE(*done) << "a callback runs only in the main thread's drain";
        // The flag is up just for the duration of Update, so the callback can record whether it
        // ran inside the drain or at some other moment.
        draining_ = true;
        module_.Update(0.0f, 0.0f);
        draining_ = false;
        EXPECT_TRUE(*done);
        return *outcome;
    }

    testsupport::TempFolder folder_;
    testsupport::Authority authority_ = testsupport::MakeAuthority();
    std::string caFile_;
    std::thread::id mainThread_ = std::this_thread::get_id();
    bool draining_ = false;
    QVFramework::EngineThreadModule module_;
    // Declared after module_ because it is built with a reference to it; members are destroyed in
    // reverse order, so the adapter goes before the queue it posts to.
    HttpPackageHelper helper_{module_};
};

// Three groups of results: 2xx and 304 give code 0 with the body as text; other statuses give the
// status itself with the reason phrase as error and the body dropped; a request that gets no HTTP
// reply gives -1 with one fixed text.
TEST_F(HttpAdapterTest, MapsRepliesAndFailuresToCodeTextAndError) {
    logservice::LogServicePeer peer(PeerOptions());
    peer.SetRoute("/ok", {200, "", "hello", 0, false});
    peer.SetRoute("/created", {201, "", "made", 0, false});
    peer.SetRoute("/same", {304, "", "", 0, false});
    peer.SetRoute("/missing", {404, "Not Found", "ignored body", 0, false});
    peer.SetRoute("/broken", {503, "Service Down For Repairs", "", 0, false});
    struct Case {
        std::string url;
        int code;
        std::string text;
        std::string error;
    };
    const std::string base = peer.BaseUrl();
    // The last two cases never reach the peer: nothing listens on the closed port, and the ftp
    // scheme is not one the adapter serves. Both must still deliver a callback, or Send would wait
    // its full 60 seconds.
    const Case cases[] = {
        {base + "/ok", 0, "hello", ""},
        {base + "/created", 0, "made", ""},
        {base + "/same", 0, "", ""},
        {base + "/missing", 404, "", "Not Found"},
        {base + "/broken", 503, "", "Service Down For Repairs"},
        {"https://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/x", -1, "",
         "Unknowns error occured"},
        {"ftp://127.0.0.1/x", -1, "", "Unknowns error occured"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Send(HTTPMethods::Get, c.url);
        EXPECT_EQ(c.code, outcome.code) << c.url;
        EXPECT_EQ(c.text, outcome.text) << c.url;
        EXPECT_EQ(c.error, outcome.error) << c.url;
        EXPECT_TRUE(outcome.onMainThreadInDrain) << c.url;
    }
}

// The peer takes the request and stays silent, so the total time-out alone can end it. It is
// reported just like a refused connection.
TEST_F(HttpAdapterTest, APeerThatNeverAnswersEndsAsNoResponseAtTheTotalTimeOut) {
    HttpPackageSettings settings;
    settings.totalTimeoutSeconds = 1;
    HttpPackageSettings::Set(settings);
    logservice::LogServicePeer peer(PeerOptions());
    logservice::Reply hang;
    hang.noResponse = true;
    peer.SetRoute("/hang", hang);
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = Send(HTTPMethods::Get, peer.BaseUrl() + "/hang");
    EXPECT_EQ(-1, outcome.code);
    EXPECT_EQ("Unknowns error occured", outcome.error);
    // The lower bound shows that the request really waited for its one-second limit and did not
    // fail at once; the missing 100 ms are slack for clock and timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
}

TEST_F(HttpAdapterTest, SendsFormsRawBodiesAndOneHeaderPerName) {
    logservice::LogServicePeer peer(PeerOptions());
    peer.SetRoute("/in", {200, "", "{}", 0, false});
    const std::string url = peer.BaseUrl() + "/in";
    // Chosen for characters that would break a form if sent as they are: '&' and '=' split fields,
    // '+' reads as a space. The expected body has %26, %3D and %2B for them, %20 for the space,
    // and %C3%A9 for the two UTF-8 bytes of é.
    const std::string json = R"({"event_value":"a b&c=d+é","n":1})";
    struct Case {
        std::string data;
        bool urlEncoded;
        std::string body;
        std::string contentType;
    };
    // Form mode wraps the data in a field named "data"; raw mode sends it untouched. Empty data in
    // form mode gives an empty body, not "data=", but keeps the form content type.
    const Case cases[] = {
        {json, true, "data=%7B%22event_value%22%3A%22a%20b%26c%3Dd%2B%C3%A9%22%2C%22n%22%3A1%7D",
         "application/x-www-form-urlencoded"},
        {json, false, json, ""},
        {"", true, "", "application/x-www-form-urlencoded"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, Send(HTTPMethods::Post, url, HttpPackageHelper::Header{}, c.data, c.urlEncoded).code);
        const logservice::Request request = peer.Requests().back();
        EXPECT_EQ("POST", request.method);
        EXPECT_EQ(c.body, request.body) << c.data;
        // A missing header is read as an empty string, so the raw case expects that no content
        // type is added on the caller's behalf.
        EXPECT_EQ(c.contentType, request.Header("Content-Type").value_or("")) << c.data;
        // Decodes the body again to show the round trip; empty data is left out since its body has
        // no such field.
        if (c.urlEncoded && !c.data.empty()) {
            EXPECT_EQ(c.data, logservice::FormField(request.body, "data"));
        }
    }

    // std::map orders "X-Dup" before "x-dup": the later one is the only one sent.
    const HttpPackageHelper::Header header{{"X-Dup", "first"}, {"x-dup", "second"}, {"X-Other", "o"}};
    ASSERT_EQ(0, Send(HTTPMethods::Put, url, header, "raw").code);
    const logservice::Request request = peer.Requests().back();
    EXPECT_EQ("PUT", request.method);
    // Header names are case-insensitive in HTTP, so both spellings are one header to the peer, and
    // sending both would give a count of 2.
    EXPECT_EQ(1u, request.HeaderCount("X-Dup"));
    EXPECT_EQ("second", request.Header("X-Dup"));
    EXPECT_EQ("o", request.Header("X-Other"));
}

TEST_F(HttpAdapterTest, AcceptsOnlyPeersThatChainToTheCaFileAndAreNamedForTheHost) {
    // Differs from the good peer in its authority alone, so a refusal can come only from the chain
    // check.
    logservice::Options otherCa = PeerOptions();
    otherCa.authority = testsupport::MakeAuthority();
    // Signed by the accepted authority but named for another host and address, so the chain is
    // valid and the name check alone must refuse it.
    logservice::Options otherName = PeerOptions();
    otherName.dnsNames = {"logs.other.test"};
    otherName.ipLiterals = {"127.0.0.2"};
    logservice::LogServicePeer good(PeerOptions());
    logservice::LogServicePeer signedByAnother(otherCa);
    logservice::LogServicePeer namedForAnother(otherName);
    good.SetRoute("/ok", {200, "", "fine", 0, false});

    EXPECT_EQ(0, Send(HTTPMethods::Get, good.BaseUrl() + "/ok").code);
    EXPECT_EQ(0, Send(HTTPMethods::Get, "https://127.0.0.1:" + std::to_string(good.Port()) + "/ok").code);
    EXPECT_EQ(-1, Send(HTTPMethods::Get, signedByAnother.BaseUrl() + "/ok").code);
    EXPECT_EQ(
        -1,
        Send(HTTPMethods::Get, "https://127.0.0.1:" + std::to_string(namedForAnother.Port()) + "/ok").code);
    // Without the CA file only the system's authorities count, and they know no throw-away CA.
    engine::HttpSettings::Set({""});
    // The same URL succeeded above, so the change of setting is the one difference. A kept-alive
    // connection or cached trust would wrongly let this request through.
    EXPECT_EQ(-1, Send(HTTPMethods::Get, good.BaseUrl() + "/ok").code);
    EXPECT_EQ(2u, good.Requests().size()) << "the refused handshake sent no request";
}

// Uses the static SendRequest and a player's frame instead of the fixture's own adapter and queue,
// so it covers the wiring between them.
TEST_F(HttpAdapterTest, InitializeInstallsOneAdapterWhoseCallbacksRunInStageworksUpdate) {
    logservice::LogServicePeer peer(PeerOptions());
    peer.SetRoute("/ok", {200, "", "fine", 0, false});
    engine::Player player;
    ASSERT_NE(nullptr, QVFramework::Stagework::Instance());
    std::shared_ptr<HttpPackageHelper> installed = HttpPackageHelper::Initialize();
    bool inFrame = false, ranInFrame = false;
    std::string text;
    QVFramework::QVUtility::Http::SendRequest(
        HTTPMethods::Get, peer.BaseUrl() + "/ok", [&](int, const std::string& body, const std::string&) {
            ranInFrame = inFrame && std::this_thread::get_id() == mainThread_;
            text = body;
        });
    // An absolute count, which works because the installed adapter has served no request before
    // this one.
    ASSERT_TRUE(installed->WaitForCompleted(1, 60s));
    EXPECT_TRUE(text.empty()) << "nothing runs outside a frame";
    inFrame = true;
    player.RunFrame(0.1);
    inFrame = false;
    EXPECT_EQ("fine", text);
    EXPECT_TRUE(ranInFrame);
    // The helper is held statically; removing it while the player still exists keeps later tests
    // from sending through this adapter.
    QVFramework::QVUtility::Http::SetHttpHelper(nullptr);
}

// Runs without the fixture, so it clears the static settings itself at both ends.
TEST(HttpPackageSettingsTest, ReadsTimeOutsAndRefusesBadValues) {
    HttpPackageSettings::Clear();
    std::string error;
    // Only the connect time-out is given: the total must stay at its default of 60, and the
    // unrelated key must be ignored.
    const auto good =
        engine::PackageSettings::FromJson(R"({"http.connectTimeoutSeconds": 3, "other": 1})", &error);
    ASSERT_TRUE(good) << error;
    ASSERT_TRUE(HttpPackageSettings::Load(*good, &error));
    EXPECT_EQ(3, HttpPackageSettings::Current().connectTimeoutSeconds);
    EXPECT_EQ(60, HttpPackageSettings::Current().totalTimeoutSeconds);
    // Each text is valid JSON and parses; the refusal comes from Load, for a zero, a string and a
    // fraction in turn.
    for (const char* bad : {R"({"http.totalTimeoutSeconds": 0})", R"({"http.totalTimeoutSeconds": "60"})",
                            R"({"http.connectTimeoutSeconds": 2.5})"}) {
        const auto settings = engine::PackageSettings::FromJson(bad, &error);
        ASSERT_TRUE(settings) << error;
        EXPECT_FALSE(HttpPackageSettings::Load(*settings, &error)) << bad;
        EXPECT_NE(std::string::npos, error.find("http.")) << error;
        // A refused load must leave the earlier settings whole: the 3 loaded above stays, and 2.5
        // is not rounded into a new value.
        EXPECT_EQ(3, HttpPackageSettings::Current().connectTimeoutSeconds) << bad;
    }
    HttpPackageSettings::Clear();
}

}  // namespace
}  // namespace QV::Http
