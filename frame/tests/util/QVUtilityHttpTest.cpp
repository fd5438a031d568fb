/*
 * Tests how the static QVUtility::Http forms hand a request to the installed helper. A fake helper
 * records its arguments and answers on the spot, so a test can compare the recorded calls with a
 * table right after sending. The helper is shared static state: each test starts with none,
 * installs its own if it needs one, and the fixture takes it out again afterwards. Without a
 * helper the forms must log an error and return null.
 */
#include "frame/util/QVUtilityHttp.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "frame/foundation/StageworkException.h"

namespace QVFramework {
namespace {

constexpr const char* kNoHelper =
    "QVUtility.Http did not have valid HttpHelper, please call SetHttpHelper first";

// Records every request and answers at once with a fixed outcome.
class FakeHttpHelper : public QVUtility::IHttpHelper {
  public:
    // Holds copies of the arguments, so they can still be compared after the request has returned.
    struct Call {
        HTTPMethods method;
        std::string url;
        std::optional<Header> header;
        std::string data;
        bool urlEncoded;
    };
    std::vector<Call> calls;

    Request SendRequest(HTTPMethods method, const std::string& url, std::optional<Header> header,
                        const std::string& data, Callback callback, bool urlEncoded) override {
        calls.push_back({method, url, std::move(header), data, urlEncoded});
        // The callback runs before SendRequest returns, which lets the tests check their counters
        // without waiting. The test for null is needed because the Delete request passes no
        // callback.
        if (callback) callback(0, "body", "");
        // The tests only need a handle that is not null; the number is the count of calls so far.
        return std::make_shared<int>(static_cast<int>(calls.size()));
    }
};

class HttpTest : public testing::Test {
  protected:
    // The errors logged on purpose would clutter the test output. LogCapture is still expected to
    // receive them with the console off.
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override {
        // The helper outlives a test unless it is cleared, and the test without a helper would
        // then reach the fake.
        QVUtility::Http::SetHttpHelper(nullptr);
        engine::Log::SetConsoleEnabled(true);
    }
};

TEST_F(HttpTest, WithoutAHelperEveryFormLogsAndReturnsEmptyWithoutCallingBack) {
    engine::LogCapture capture;
    int callbacks = 0;
    auto callback = [&](int, const std::string&, const std::string&) { ++callbacks; };
    using Http = QVUtility::Http;
    EXPECT_EQ(nullptr, Http::SendRequest(HTTPMethods::Get, "http://h/a", callback));
    EXPECT_EQ(nullptr, Http::SendRequest(HTTPMethods::Get, "http://h/a", Http::Header{{"k", "v"}}, callback));
    EXPECT_EQ(nullptr, Http::SendUrlEncodedRequest(HTTPMethods::Post, "http://h/a", {}, "d", callback));
    // The header text is not even read: malformed JSON throws nothing here.
    EXPECT_EQ(nullptr,
              Http::SendRequest(HTTPMethods::Post, "http://h/a", std::string_view("{oops"), "d", callback));
    EXPECT_EQ(0, callbacks);
    // Four calls were made above, and each must log exactly one error.
    EXPECT_EQ(4u, capture.Count(engine::LogType::Error));
    for (const auto& line : capture.Lines()) EXPECT_EQ(kNoHelper, line.text);
}

TEST_F(HttpTest, TheFourFormsPassHeaderDataAndUrlEncodedToTheHelper) {
    auto fake = std::make_shared<FakeHttpHelper>();
    QVUtility::Http::SetHttpHelper(fake);
    using Http = QVUtility::Http;
    const Http::Header header{{"X-Wlog-Date", "1700"}, {"Authorization", "sig"}};
    int callbacks = 0;
    auto callback = [&](int code, const std::string& text, const std::string&) {
        EXPECT_EQ(0, code);
        EXPECT_EQ("body", text);
        ++callbacks;
    };

    EXPECT_NE(nullptr, Http::SendRequest(HTTPMethods::Head, "u1", callback));
    EXPECT_NE(nullptr, Http::SendRequest(HTTPMethods::Get, "u2", header, callback));
    EXPECT_NE(nullptr, Http::SendUrlEncodedRequest(HTTPMethods::Post, "u3", header, "payload", callback));
    EXPECT_NE(nullptr, Http::SendRequest(HTTPMethods::Put, "u4", std::string_view(R"({"A":"1","B":"2"})"),
                                         "body4", callback));
    // Empty header text means no header: the table expects nullopt for u5, not an empty map.
    EXPECT_NE(nullptr, Http::SendRequest(HTTPMethods::Delete, "u5", std::string_view(""), "", nullptr));
    EXPECT_EQ(4, callbacks);

    struct Expected {
        HTTPMethods method;
        const char* url;
        std::optional<Http::Header> header;
        const char* data;
        bool urlEncoded;
    };
    // Rows follow the order of the calls above. Forms without a data argument must pass empty
    // text, and only SendUrlEncodedRequest sets the flag.
    const Expected expected[] = {
        {HTTPMethods::Head, "u1", std::nullopt, "", false},
        {HTTPMethods::Get, "u2", header, "", false},
        {HTTPMethods::Post, "u3", header, "payload", true},
        {HTTPMethods::Put, "u4", Http::Header{{"A", "1"}, {"B", "2"}}, "body4", false},
        {HTTPMethods::Delete, "u5", std::nullopt, "", false},
    };
    // This has to stop the test on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(std::size(expected), fake->calls.size());
    for (size_t i = 0; i < fake->calls.size(); ++i) {
        SCOPED_TRACE(expected[i].url);
        const auto& call = fake->calls[i];
        EXPECT_EQ(expected[i].method, call.method);
        EXPECT_EQ(expected[i].url, call.url);
        EXPECT_EQ(expected[i].header, call.header);
        EXPECT_EQ(expected[i].data, call.data);
        EXPECT_EQ(expected[i].urlEncoded, call.urlEncoded);
    }

    // A header text that is not an object of texts fails as QVUtility::Json does, before anything is sent.
    EXPECT_THROW(Http::SendRequest(HTTPMethods::Get, "u6", std::string_view(R"({"A":1})"), "", nullptr),
                 StageworkException);
    // Still five calls, so the bad header was rejected before the helper was reached.
    EXPECT_EQ(std::size(expected), fake->calls.size());
}

}  // namespace
}  // namespace QVFramework
