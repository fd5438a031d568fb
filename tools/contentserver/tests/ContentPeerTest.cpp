// The content peer: range forms, HEAD headers, every knob, knobs changed at run time, its paths, its log,
// TLS, loopback only and its time bound.

#include "tools/contentserver/ContentPeer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tools/contentserver/tests/Fetch.h"
#include "tools/testsupport/TempFolder.h"

namespace contentserver {
namespace {

using test::Fetch;
using test::Fetched;
using test::FetchOptions;

constexpr int64_t kSize = 1000;

// Neighbouring bytes differ by 7 or 8 letters, and bytes 26 apart by one: byte 0 is 'a', byte 1 is
// 'h' and byte 26 is 'b', as (26 * 7 + 1) % 26 is 1. A range served one byte or one row of 26 off
// therefore does not compare equal.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

class ContentPeerTest : public testing::Test {
  protected:
    void SetUp() override {
        folderA_.Write("file", Pattern(kSize));
        folderA_.Write("hello", "hello");
        folderA_.Write("sub/inner", "inner");
        folderB_.Write("file", Pattern(kSize));
        // Beside the served folder, not in it, so that "/../" plus its name would reach it. Only
        // the path is made here; the test that needs the file writes it.
        secret_ = folderA_.Path().parent_path() / (folderA_.Path().filename().string() + "-secret");
    }

    // Overwrites any prefixes in the options with "a" and "b", both on free ports. If the
    // constructor throws, peer_ keeps what it held before.
    ContentPeer& Start(Options options = {}) {
        options.prefixes = {{"a", folderA_.Path(), 0}, {"b", folderB_.Path(), 0}};
        peer_ = std::make_unique<ContentPeer>(std::move(options));
        return *peer_;
    }

    // Needs a started peer, and a path that begins with "/".
    std::string Url(const std::string& path, const std::string& prefix = "a") const {
        return peer_->BaseUrl(prefix) + path;
    }

    testsupport::TempFolder folderA_, folderB_;
    std::filesystem::path secret_;
    // Declared after the folders, so it is destroyed first and the peer is gone before the folders
    // it serves.
    std::unique_ptr<ContentPeer> peer_;
};

struct RangeCase {
    const char* range;
    long status;
    // "(none)" is what Fetched::Header gives for a header the reply did not have.
    const char* contentRange;
    int64_t first, last;  // the body's bytes, inclusive; last < first: no file bytes
};

const RangeCase kRangeCases[] = {
    {"", 200, "(none)", 0, kSize - 1},
    {"bytes=0-99", 206, "bytes 0-99/1000", 0, 99},
    {"bytes=990-", 206, "bytes 990-999/1000", 990, 999},
    {"bytes=999-999", 206, "bytes 999-999/1000", 999, 999},
    {"bytes=900-5000", 206, "bytes 900-999/1000", 900, 999},  // an end past the file is clamped
    {"bytes=1000-", 416, "bytes */1000", 0, -1},              // a start at the end
    {"bytes=4000-4001", 416, "bytes */1000", 0, -1},          // a start past the end
    {"bytes=5-2", 416, "bytes */1000", 0, -1},
    {"bytes=-100", 416, "bytes */1000", 0, -1},  // suffix ranges are not served
    {"bytes=0-1,5-6", 416, "bytes */1000", 0, -1},
    {"items=0-1", 416, "bytes */1000", 0, -1},
    {"bytes=x-", 416, "bytes */1000", 0, -1},
};

TEST_F(ContentPeerTest, ServesWholeFilesAndTheRangeFormsAndRefusesTheOthersWith416) {
    Start();
    const std::string file = Pattern(kSize);
    for (const auto& c : kRangeCases) {
        SCOPED_TRACE(c.range);
        FetchOptions o;
        o.range = c.range;
        const Fetched f = Fetch(Url("/file"), o);
        ASSERT_EQ(CURLE_OK, f.code);
        EXPECT_EQ(c.status, f.status);
        EXPECT_EQ(c.contentRange, f.Header("Content-Range"));
        // Both ends are inclusive, hence the + 1: for "bytes=990-" the body is substr(990, 10) and
        // Content-Length is "10". The 416 rows have last = -1 and skip this, so the body of a
        // refusal is left open.
        if (c.last >= c.first) {
            EXPECT_EQ(file.substr(static_cast<size_t>(c.first), static_cast<size_t>(c.last - c.first + 1)),
                      f.body);
            EXPECT_EQ(std::to_string(c.last - c.first + 1), f.Header("Content-Length"));
        }
        // Ranges count bytes of the stored file, so the body must not be sent in another encoding.
        EXPECT_EQ("(none)", f.Header("Content-Encoding"));
    }
}

TEST_F(ContentPeerTest, HeadGivesTheLengthAndTheBase64Md5OfTheBinaryDigest) {
    Start();
    FetchOptions head;
    head.method = "HEAD";
    const Fetched hello = Fetch(Url("/hello"), head);
    ASSERT_EQ(CURLE_OK, hello.code);
    EXPECT_EQ(200, hello.status);
    EXPECT_EQ("5", hello.Header("Content-Length"));
    // The 16 raw bytes of the digest give 24 base64 characters; encoding its 32 hex digits instead
    // would give 44.
    EXPECT_EQ("XUFAKrxLKna5cZ2REBfFkg==", hello.Header("Content-MD5"));  // MD5("hello"), RFC 1864
    EXPECT_EQ("", hello.body);
    EXPECT_EQ(404, Fetch(Url("/missing"), head).status);
}

// The check sees both sides of one request: what the client received and what the peer logged.
struct KnobCase {
    const char* name;
    const char* knob;  // one knob object, as in a --faults file
    const char* range;
    std::function<void(const Fetched&, const LogEntry&)> check;
    // Generous, so that a slow machine does not fail a case. The stall case alone sets a short
    // one, because it has to run into it.
    long timeoutMs = 20000;
};

// One peer serves all the cases. Each case replaces the knobs before its request, so no fault
// carries over from the case before.
TEST_F(ContentPeerTest, EachKnobPlaysItsFault) {
    // The checks below capture this by reference, so it must outlive the list of cases.
    const std::string file = Pattern(kSize);
    const std::vector<KnobCase> cases = {
        {"latency", R"({"latencyMs": 300})", "",
         [&](const Fetched& f, const LogEntry& e) {
             EXPECT_EQ(file, f.body);
             // Holds because the logged time starts before the latency is waited out.
             EXPECT_GE(e.endMs - e.startMs, 300.0);
         }},
        {"rate limit", R"({"rateBytesPerSecond": 2000})", "",
         [&](const Fetched& f, const LogEntry& e) {
             EXPECT_EQ(file, f.body);
             // The exact pace would take 500 ms; the bound leaves 50 ms of slack.
             EXPECT_GE(e.endMs - e.startMs, 450.0);  // 1000 bytes at 2000 bytes a second
         }},
        {"stall after k bytes", R"({"stallAfterBytes": 100})", "",
         [&](const Fetched& f, const LogEntry& e) {
             // The peer keeps the connection open after 100 bytes, so only the client's own 1500
             // ms limit ends the transfer.
             EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, f.code);
             EXPECT_EQ(file.substr(0, 100), f.body);
             EXPECT_EQ("stalled", e.end);
             EXPECT_EQ(100, e.bytes);
         },
         1500},
        {"drop after k bytes", R"({"dropAfterBytes": 100})", "bytes=200-",
         [&](const Fetched& f, const LogEntry& e) {
             EXPECT_EQ(CURLE_PARTIAL_FILE, f.code);
             // The count starts at the range, not at the file: bytes 200 to 299 arrive, then the
             // connection closes short of the promised length.
             EXPECT_EQ(file.substr(200, 100), f.body);
             EXPECT_EQ("dropped", e.end);
         }},
        {"status 404", R"({"status": 404})", "",
         [&](const Fetched& f, const LogEntry& e) {
             EXPECT_EQ(404, f.status);
             EXPECT_EQ(404, e.status);
         }},
        {"status 500", R"({"status": 500})", "",
         [&](const Fetched& f, const LogEntry&) { EXPECT_EQ(500, f.status); }},
        {"status 503", R"({"status": 503})", "bytes=0-1",
         [&](const Fetched& f, const LogEntry&) { EXPECT_EQ(503, f.status); }},
        {"416 to every Range", R"({"rangeNotSatisfiable": true})", "bytes=0-9",
         [&](const Fetched& f, const LogEntry&) {
             // The range is a valid one, so the 416 can come only from the knob.
             EXPECT_EQ(416, f.status);
             EXPECT_EQ("bytes */1000", f.Header("Content-Range"));
         }},
        {"416 only to a Range", R"({"rangeNotSatisfiable": true})", "",
         [&](const Fetched& f, const LogEntry&) { EXPECT_EQ(200, f.status); }},
        {"ignore Range", R"({"ignoreRange": true})", "bytes=10-19",
         [&](const Fetched& f, const LogEntry&) {
             // The knob turns the request for 10 bytes into a plain 200 with all 1000.
             EXPECT_EQ(200, f.status);
             EXPECT_EQ(file, f.body);
         }},
        {"truncated", R"({"truncateBytes": 10})", "",
         [&](const Fetched& f, const LogEntry& e) {
             EXPECT_EQ(CURLE_OK, f.code);  // framed as whole: only the length shows it
             EXPECT_EQ(file.substr(0, kSize - 10), f.body);
             EXPECT_EQ(kSize - 10, e.bytes);
         }},
        {"truncated range", R"({"truncateBytes": 10})", "bytes=100-199",
         [&](const Fetched& f, const LogEntry&) {
             EXPECT_EQ(206, f.status);
             // 100 bytes were asked for and 90 come, still under status 206.
             EXPECT_EQ(file.substr(100, 90), f.body);
         }},
        {"Content-Length too long", R"({"contentLengthDelta": 10})", "",
         [&](const Fetched& f, const LogEntry&) {
             // The header promises 1010 bytes and 1000 follow, so the client sees the transfer
             // break off.
             EXPECT_EQ(CURLE_PARTIAL_FILE, f.code);
             EXPECT_EQ("1010", f.Header("Content-Length"));
             EXPECT_EQ(file, f.body);
         }},
        {"Content-Length too short", R"({"contentLengthDelta": -10})", "",
         [&](const Fetched& f, const LogEntry&) {
             EXPECT_EQ("990", f.Header("Content-Length"));
             // The client stops at the 990 bytes announced, so the last 10 never reach the body.
             EXPECT_EQ(file.substr(0, kSize - 10), f.body);
         }},
        {"corrupt bytes", R"({"corrupt": true})", "bytes=500-",
         [&](const Fetched& f, const LogEntry&) {
             // An assertion, because body[0] below needs a body that is not empty.
             ASSERT_EQ(500u, f.body.size());
             // The flipped byte is the first one sent, here byte 500 of the file; everything after
             // it must be intact.
             EXPECT_NE(file[500], f.body[0]);
             EXPECT_EQ(file.substr(501), f.body.substr(1));
         }},
    };
    Start();
    size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Uses the bare array form of the text. A knob without prefix, path or method matches
        // every GET and HEAD.
        ASSERT_TRUE(peer_->SetFaults(std::string("[") + c.knob + "]", error)) << error;
        FetchOptions o;
        o.range = c.range;
        o.timeoutMs = c.timeoutMs;
        const Fetched f = Fetch(Url("/file"), o);
        // The client can finish before the entry is written. Waiting for one more entry each time
        // makes Log().back() the entry of this very request.
        ASSERT_TRUE(peer_->WaitForLog(++logged, std::chrono::seconds(60)));
        c.check(f, peer_->Log().back());
    }
}

TEST_F(ContentPeerTest, HeadKnobsLeaveOutTheirHeader) {
    Start();
    FetchOptions head;
    head.method = "HEAD";
    // The four leading values are prefix, path, method and count; the effects not named keep their
    // defaults.
    peer_->SetFaults({Fault{"", "", "HEAD", -1, FaultEffect{.headWithoutMd5 = true}}});
    Fetched f = Fetch(Url("/hello"), head);
    EXPECT_EQ("(none)", f.Header("Content-MD5"));
    EXPECT_EQ("5", f.Header("Content-Length"));
    peer_->SetFaults({Fault{"", "", "HEAD", -1, FaultEffect{.headWithoutLength = true}}});
    f = Fetch(Url("/hello"), head);
    // The MD5 is back, which shows that the second SetFaults replaced the first knob and did not
    // add to it.
    EXPECT_EQ("XUFAKrxLKna5cZ2REBfFkg==", f.Header("Content-MD5"));
    EXPECT_EQ("(none)", f.Header("Content-Length"));
    EXPECT_EQ(200, Fetch(Url("/hello")).status);  // a HEAD knob leaves GET alone
}

// The knob on "b" has a count of 2, and only requests that match it use that up: the two to other
// files on "a" do not, so the 503s come at the second and fourth request and the fifth gets the
// file.
TEST_F(ContentPeerTest, KnobsMatchTheirPrefixAndPathAndSpendTheirCount) {
    Start();
    std::string error;
    ASSERT_TRUE(peer_->SetFaults(R"({"faults": [{"prefix": "b", "path": "/file", "count": 2, "status": 503},
                                               {"prefix": "a", "path": "/hello", "status": 500}]})",
                                 error))
        << error;
    EXPECT_EQ(200, Fetch(Url("/file", "a")).status);       // another prefix
    EXPECT_EQ(503, Fetch(Url("/file", "b")).status);       // first of two
    EXPECT_EQ(200, Fetch(Url("/sub/inner", "a")).status);  // another path
    EXPECT_EQ(503, Fetch(Url("/file?t=1", "b")).status);   // the query is not part of the path
    EXPECT_EQ(200, Fetch(Url("/file", "b")).status);       // spent
    // No count was given, so the default of -1 keeps this knob playing.
    EXPECT_EQ(500, Fetch(Url("/hello", "a")).status);      // always
    EXPECT_EQ(500, Fetch(Url("/hello", "a")).status);
}

TEST_F(ContentPeerTest, TheControlRequestReplacesTheKnobsAtRunTime) {
    Start();
    EXPECT_EQ(200, Fetch(Url("/file")).status);
    FetchOptions control;
    control.body = R"({"faults": [{"path": "/file", "status": 503}]})";
    // Sent to the port of "a", where the control path is answered instead of being looked up in
    // the folder.
    Fetched reply = Fetch(Url(kControlPath), control);
    EXPECT_EQ(200, reply.status);
    EXPECT_EQ(503, Fetch(Url("/file")).status);
    EXPECT_EQ(503, Fetch(Url("/file", "b")).status);  // knobs are the peer's, whichever port took them

    // A misspelled member: ParseFaults refuses the text and names the member, and the 400 reply
    // must carry that name back.
    control.body = R"({"faults": [{"path": "/file", "stauts": 404}]})";
    reply = Fetch(Url(kControlPath), control);
    EXPECT_EQ(400, reply.status);
    EXPECT_NE(std::string::npos, reply.body.find("stauts")) << reply.body;
    EXPECT_EQ(503, Fetch(Url("/file")).status);  // a refused text changes nothing

    // An empty array is a valid text and takes every knob away.
    control.body = "[]";
    EXPECT_EQ(200, Fetch(Url(kControlPath), control).status);
    EXPECT_EQ(200, Fetch(Url("/file")).status);
}

// Tries all three ways in: the options at the start, SetFaults at run time and the control
// request. The first two are ignored without an error; the last is answered with 403.
TEST_F(ContentPeerTest, TheKnobFreeModeRefusesKnobs) {
    Options options;
    options.knobs = false;
    options.faults = {Fault{"", "", "", -1, FaultEffect{.status = 503}}};
    Start(options);
    EXPECT_EQ(200, Fetch(Url("/file")).status);
    peer_->SetFaults({Fault{"", "", "", -1, FaultEffect{.status = 500}}});
    EXPECT_EQ(200, Fetch(Url("/file")).status);
    FetchOptions control;
    control.body = R"({"faults": [{"status": 503}]})";
    EXPECT_EQ(403, Fetch(Url(kControlPath), control).status);
    EXPECT_EQ(200, Fetch(Url("/file")).status);
}

TEST_F(ContentPeerTest, ServesOnlyItsFolder) {
    // The file really exists, so a path that got out of the folder would return its content and
    // not just a 404.
    std::ofstream(secret_) << "secret";
    Start();
    struct PathCase {
        const char* path;
        long status;
    };
    // These two strings must outlive the cases, which hold pointers into them.
    const std::string outside = "/../" + secret_.filename().string();
    // %2e is an encoded dot, so this is the same climb as above once it is decoded.
    const std::string encoded = "/%2e%2e/" + secret_.filename().string();
    // A ".." is refused even where it would stay inside the folder, as in "/sub/../hello", and so
    // is one between encoded backslashes (%5c). A folder gives 404, not a listing, and "%zz" is no
    // valid escape, hence 400.
    const PathCase cases[] = {
        {"/sub/inner", 200},    {"/missing", 404},      {"/sub", 404},          {"/", 404},
        {outside.c_str(), 403}, {encoded.c_str(), 403}, {"/sub/../hello", 403}, {"/a%5c..%5chello", 403},
        {"/bad%zz", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Fetched f = Fetch(Url(c.path));
        EXPECT_EQ(c.status, f.status);
        // The name of the file contains "secret" too, so this also catches an error body that
        // repeats the path.
        EXPECT_EQ(std::string::npos, f.body.find("secret"));
    }
    FetchOptions post;
    post.body = "x";
    // A POST is taken on the control path only; on a file it is refused, although the file exists.
    EXPECT_EQ(405, Fetch(Url("/hello"), post).status);
    // It lies outside folderA_, so the test removes it itself.
    std::filesystem::remove(secret_);
}

TEST_F(ContentPeerTest, LogsEachRequestWithItsConnection) {
    testsupport::TempFolder logFolder;
    Options options;
    options.logFile = logFolder.Path() / "log.jsonl";
    Start(options);
    // Shared by the first two fetches so that the second can reuse the connection of the first;
    // the third fetch gets no handle and must connect anew.
    CURL* easy = curl_easy_init();
    FetchOptions o;
    // Each request is logged once its answer is sent, which the client may see first: waiting for each entry
    // keeps the log in the order of the requests.
    o.range = "bytes=10-19";
    Fetch(Url("/file"), o, easy);
    ASSERT_TRUE(peer_->WaitForLog(1, std::chrono::seconds(60)));
    o.range = "";
    Fetch(Url("/hello"), o, easy);  // the same connection
    ASSERT_TRUE(peer_->WaitForLog(2, std::chrono::seconds(60)));
    curl_easy_cleanup(easy);
    Fetch(Url("/hello", "b"));  // a new one, on the other prefix: 404 there
    ASSERT_TRUE(peer_->WaitForLog(3, std::chrono::seconds(60)));
    const auto log = peer_->Log();
    EXPECT_EQ("a", log[0].prefix);
    EXPECT_EQ("GET", log[0].method);
    EXPECT_EQ("/file", log[0].path);
    EXPECT_EQ("bytes=10-19", log[0].range);
    EXPECT_EQ(206, log[0].status);
    // Bytes 10 to 19 inclusive.
    EXPECT_EQ(10, log[0].bytes);
    EXPECT_EQ("complete", log[0].end);
    EXPECT_EQ(log[0].connection, log[1].connection);
    EXPECT_EQ(5, log[1].bytes);
    EXPECT_EQ("b", log[2].prefix);
    EXPECT_EQ(404, log[2].status);
    EXPECT_NE(log[1].connection, log[2].connection);
    EXPECT_LE(log[0].startMs, log[0].endMs);
    // Holds because the second request was sent only after the first had been logged.
    EXPECT_LE(log[0].endMs, log[1].startMs);

    // Read while the peer still runs, so each line must reach the file as its request ends and not
    // only at Stop.
    std::ifstream in(options.logFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(LogLine(log[0]), lines[0]);
    // Searches for three members as one piece of text, so their order and the lack of spaces are
    // part of the format.
    EXPECT_NE(std::string::npos, lines[0].find(R"("range":"bytes=10-19","status":206,"bytes":10)"))
        << lines[0];
}

TEST_F(ContentPeerTest, TlsServesToClientsTrustingItsAuthorityOnly) {
    Options options;
    options.tls = true;
    // No authority is given, so the peer makes one of its own; clients learn its certificate
    // through Authority().
    Start(options);
    testsupport::TempFolder caFolder;
    const auto caFile = caFolder.Write("ca.pem", peer_->Authority().certPem);
    FetchOptions trusted;
    trusted.caFile = caFile.string();
    trusted.range = "bytes=0-4";
    const Fetched f = Fetch(Url("/hello"), trusted);
    ASSERT_EQ(CURLE_OK, f.code);
    EXPECT_EQ(206, f.status);
    EXPECT_EQ("hello", f.body);
    // A second, unrelated authority: the server is the same, and the handshake must fail on trust
    // alone.
    const auto other = caFolder.Write("other.pem", testsupport::MakeAuthority().certPem);
    FetchOptions stranger;
    stranger.caFile = other.string();
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, Fetch(Url("/hello"), stranger).code);
}

TEST_F(ContentPeerTest, ListensOnLoopbackOnlyAndStopsAtItsTimeBound) {
    // The two wildcard addresses, one address that is not loopback and a text that is no address.
    // The constructor must throw for each, so peer_ stays empty throughout the loop.
    for (const char* address : {"0.0.0.0", "192.0.2.1", "::", "not an address"}) {
        SCOPED_TRACE(address);
        Options options;
        options.listenAddress = address;
        EXPECT_THROW(Start(options), std::runtime_error);
    }
    Options options;
    options.maxLifetime = std::chrono::milliseconds(300);
    Start(options);
    const std::string url = Url("/hello");
    // Taken after Start, when part of the 300 ms may already be gone; the bound of 250 ms allows
    // for that.
    const auto began = std::chrono::steady_clock::now();
    peer_->WaitUntilStopped();
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(250));
    EXPECT_TRUE(peer_->Stopped());
    // The listener is closed, so the client fails to connect at all instead of getting an error
    // reply.
    EXPECT_EQ(CURLE_COULDNT_CONNECT, Fetch(url).code);
}

TEST_F(ContentPeerTest, StopEndsAStalledTransfer) {
    Options options;
    // The transfer stops after 10 of its 1000 bytes and stays open, so it is still under way when
    // Stop is called.
    options.faults = {Fault{"", "", "", -1, FaultEffect{.stallAfterBytes = 10}}};
    Start(options);
    Fetched f;
    // The client thread writes f; the test reads it only after the join.
    std::thread client([&] { f = Fetch(Url("/file")); });
    // Waits for the request to begin, not for a log entry: a stalled request is logged only when
    // it ends, and here Stop is what ends it.
    ASSERT_TRUE(peer_->WaitForRequests(1, std::chrono::seconds(60)));
    peer_->Stop();
    // Returns because Stop closed the connection the client was waiting on.
    client.join();
    EXPECT_NE(CURLE_OK, f.code);
    // No WaitForLog is needed: Stop joins the peer's threads, so the entry is there once it
    // returns.
    ASSERT_EQ(1u, peer_->Log().size());
    // The end tells what finished the request: "stopped" here, where a client that gave up on the
    // same stall would leave "stalled".
    EXPECT_EQ("stopped", peer_->Log()[0].end);
}

}  // namespace
}  // namespace contentserver
