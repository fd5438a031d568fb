/*
 * Drives web requests end to end against loopback servers and temporary files, checking results,
 * headers, limits, TLS, cancellation and coroutine awaits. Send hands a request to the worker of
 * the current player, the worker transfers it off the frame loop, and the outcome reaches the
 * request only when a later RunFrame picks it up. Tests therefore alternate between waiting on the
 * worker and running frames, which RunUntil does for them. The servers share one routing function,
 * so an expected body or status can be looked up there. The CA setting is process-wide and is
 * cleared after each fixture test.
 */
#include "engine/web/WebRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/content/PackageSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"
#include "engine/render/Texture.h"
#include "engine/web/HttpSettings.h"
#include "engine/web/WebRequestWorker.h"
#include "engine/web/WebTextureRequest.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/TestCa.h"

namespace engine {

// Names in failure messages instead of bytes.
void PrintTo(WebResult result, std::ostream* out) {
    // Indexed by the numeric value of the result, so the order here has to follow the enumerators,
    // and a new enumerator needs an entry or the lookup runs past the end.
    static const char* const kNames[] = {"InProgress", "Success", "ConnectionError", "ProtocolError"};
    *out << kNames[static_cast<int>(result)];
}

namespace {

using testing::HasSubstr;
using testsupport::HttpExchange;
using testsupport::HttpReply;
using testsupport::LocalHttpServer;

// The time step handed to each frame, in seconds. It does not slow the loop down; real waiting
// happens on the worker.
constexpr double kFrame = 1.0 / 60.0;

// Answers from the exchange alone and keeps no state, so several servers and overlapping requests
// can share it. The order of requests does not change a reply, and an unmatched target falls
// through to the 404 at the end.
HttpReply Route(const HttpExchange& e) {
    if (e.target == "/text") return {200, {{"X-Tag", "a"}}, "hello"};
    // A GET has no body to echo, so it gets a 200 with an empty one.
    if (e.target == "/echo") return {200, {}, e.body};
    // The limit cases depend on this exact size: a limit of 100000 lets it through and 99999 does
    // not.
    if (e.target == "/big") return {200, {}, std::string(100000, 'b')};
    if (e.target == "/pic.png") {
        // The width of 2 tells this picture apart from the one 4 pixels wide that the texture test
        // reads from disk.
        Texture picture(2, 3);
        picture.SetPixel(1, 2, {9, 8, 7, 255});
        return {200, {{"Content-Type", "image/png"}}, picture.EncodeToPNG()};
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // For "/status/404", skipping 8 characters leaves "404"; text that is not a number would make
    // stoi throw.
    if (e.target.rfind("/status/", 0) == 0) {
        const int status = std::stoi(e.target.substr(8));
        return {status, {}, status >= 400 ? "status body" : ""};  // 204 and 304 carry no body
    }
    if (e.target == "/etag") {
        // The quotes are part of an entity tag and must match too. A missing or empty
        // If-None-Match falls through to the full 200 answer.
        const std::string* tag = e.Header("If-None-Match");
        if (tag != nullptr && *tag == "\"v1\"") return {304, {{"ETag", "\"v1\""}}, ""};
        return {200, {{"ETag", "\"v1\""}}, "agreement page"};
    }
    // Each hop carries a header of its own, so a test can tell whose headers the client kept.
    if (e.target == "/old") return {302, {{"Location", "/new"}, {"X-Old", "1"}}, ""};
    if (e.target == "/new") return {200, {{"X-New", "1"}}, "moved"};
    if (e.target == "/to-file") return {302, {{"Location", "file:///etc/passwd"}}, ""};
    // Leaves the client without an answer, which keeps a request in flight for as long as a test
    // needs it: for a timeout, an abort, or the end of a player.
    if (e.target == "/silent") {
        HttpReply reply;
        reply.silent = true;
        return reply;
    }
    return {404, {}, "not here"};
}

class WebRequestTest : public testing::Test {
  protected:
    // A CA file set by one test would otherwise still apply to the requests of the next one in
    // this process.
    void TearDown() override { HttpSettings::Clear(); }

    // Runs frames until done() holds, waiting on the worker between frames instead of sleeping. False after
    // 60 s, a bound only a fault reaches.
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is checked before anything else, so one that already holds runs no frame
        // at all.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The wait's result is ignored because a frame follows either way. The 200 ms cap lets
            // frames and the deadline check go on even while nothing finishes, as with a silent
            // server.
            engine::WebRequestWorker::Of(player)->WaitForFinished(std::chrono::milliseconds(200));
            player.RunFrame(kFrame);
        }
        return true;
    }
    // True means only that the request has ended, whether well or badly; callers still have to
    // check its result. An already finished request returns at once.
    bool Complete(WebRequest& request) {
        return RunUntil([&] { return request.IsDone(); });
    }

    // Built before the test body and destroyed after it, so requests local to a test are disposed
    // of while their worker still exists.
    Player player;
};

TEST_F(WebRequestTest, GetCompletesAtTheStartOfAFrameWithStatusHeadersAndBody) {
    LocalHttpServer server(Route);
    WebRequest request = WebRequest::Get(server.Url("/text"));
    int completions = 0;
    // A default id matches no running thread, so the comparison further down also fails if the
    // callback never ran.
    std::thread::id completedOn;
    request.SetOnComplete([&](const WebResponse& response) {
        ++completions;
        completedOn = std::this_thread::get_id();
        EXPECT_EQ("hello", response.body);
    });
    ASSERT_TRUE(request.Send());
    EXPECT_FALSE(request.Send());  // a request goes out once

    // Waits without running a frame, unlike RunUntil, to catch the state in between: the transfer
    // is over but the request does not show it yet.
    ASSERT_TRUE(engine::WebRequestWorker::Of(player)->WaitForFinished(std::chrono::seconds(60)));
    EXPECT_FALSE(request.IsDone());  // finished on the worker; completed only by the next frame
    player.RunFrame(kFrame);
    ASSERT_TRUE(request.IsDone());
    EXPECT_EQ(WebResult::Success, request.Result());
    EXPECT_EQ(200, request.ResponseCode());
    EXPECT_EQ("hello", request.Body());
    EXPECT_EQ("", request.Error());
    // The server sent the name as "X-Tag"; both lookups use another case and must still find it.
    ASSERT_NE(nullptr, request.ResponseHeader("x-tag"));
    EXPECT_EQ("a", *request.ResponseHeader("X-TAG"));
    EXPECT_EQ(1, completions);
    EXPECT_EQ(std::this_thread::get_id(), completedOn);
    // A further frame must not deliver the same completion a second time.
    player.RunFrame(kFrame);
    EXPECT_EQ(1, completions);
    EXPECT_EQ("GET", server.Exchanges().at(0).method);
}

TEST_F(WebRequestTest, StatusOf400OrMoreIsAProtocolErrorCarryingTheStatusLine) {
    LocalHttpServer server(Route);
    struct Case {
        const char* target;
        WebResult result;
        long code;
        const char* error;
        const char* body;
    };
    // The line between success and protocol error lies at 400, so a 304 counts as success. A
    // protocol error still keeps the body the server sent along with the status.
    const Case cases[] = {
        {"/text", WebResult::Success, 200, "", "hello"},
        {"/status/204", WebResult::Success, 204, "", ""},
        {"/status/304", WebResult::Success, 304, "", ""},
        {"/status/404", WebResult::ProtocolError, 404, "HTTP/1.1 404 Not Found", "status body"},
        {"/status/500", WebResult::ProtocolError, 500, "HTTP/1.1 500 Internal Server Error", "status body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        WebRequest request = WebRequest::Get(server.Url(c.target));
        request.Send();
        ASSERT_TRUE(Complete(request));
        EXPECT_EQ(c.result, request.Result());
        EXPECT_EQ(c.code, request.ResponseCode());
        EXPECT_EQ(c.error, request.Error());
        EXPECT_EQ(c.body, request.Body());
    }
}

TEST_F(WebRequestTest, PostSendsBodyContentTypeAndHeadersWithOrWithoutChunkedTransfer) {
    LocalHttpServer server(Route);
    std::string body;
    // Stops at the first piece that takes the body to 70000 bytes or more. The running number
    // makes the pieces differ, so a lost, repeated or reordered part shows up when the bodies are
    // compared.
    for (int i = 0; body.size() < 70000; ++i) body += "{\"n\":" + std::to_string(i) + "},";
    struct Case {
        const char* what;
        bool chunked;
        const char* contentType;
        const char* contentTypeHeader;  // set through SetRequestHeader; null for none
        const char* expectedContentType;
    };
    // An empty content type falls back to application/octet-stream, and an explicit Content-Type
    // header overrides the one passed to Post.
    const Case cases[] = {
        {"plain", false, "application/json;charset=utf-8", nullptr, "application/json;charset=utf-8"},
        {"chunked", true, "application/json;charset=utf-8", nullptr, "application/json;charset=utf-8"},
        {"no content type", false, "", nullptr, "application/octet-stream"},
        {"header wins", true, "text/plain", "application/json", "application/json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The server is shared by all cases and keeps every exchange, so the count is taken first
        // to prove that this case adds exactly one.
        const size_t before = server.Exchanges().size();
        WebRequest request = WebRequest::Post(server.Url("/echo"), body, c.contentType);
        request.SetChunkedTransfer(c.chunked);
        request.SetTimeoutSeconds(30);
        ASSERT_TRUE(request.SetRequestHeader("X-Trace", "7"));
        if (c.contentTypeHeader != nullptr) {
            ASSERT_TRUE(request.SetRequestHeader("Content-Type", c.contentTypeHeader));
        }
        request.Send();
        ASSERT_TRUE(Complete(request));
        EXPECT_EQ(WebResult::Success, request.Result()) << request.Error();
        EXPECT_EQ(body, request.Body());

        // Held in a local because the reference to its last element is used through the rest of
        // the case.
        const std::vector<HttpExchange> exchanges = server.Exchanges();
        ASSERT_EQ(before + 1, exchanges.size());
        const HttpExchange& seen = exchanges.back();
        EXPECT_EQ("POST", seen.method);
        EXPECT_EQ(body, seen.body);
        EXPECT_EQ(c.chunked, seen.chunked);
        // A chunked body marks its own end, so it must come without a Content-Length; a plain one
        // has to announce the exact byte count.
        if (c.chunked) {
            EXPECT_EQ(nullptr, seen.Header("Content-Length"));
        } else {
            ASSERT_NE(nullptr, seen.Header("Content-Length"));
            EXPECT_EQ(std::to_string(body.size()), *seen.Header("Content-Length"));
        }
        ASSERT_NE(nullptr, seen.Header("Content-Type"));
        EXPECT_EQ(c.expectedContentType, *seen.Header("Content-Type"));
        ASSERT_NE(nullptr, seen.Header("X-Trace"));
        EXPECT_EQ("7", *seen.Header("X-Trace"));
        // HTTP lets a client announce a large body with Expect: 100-continue and hold it back for
        // the server's go-ahead. None of these posts may do that.
        EXPECT_EQ(nullptr, seen.Header("Expect"));
    }
}

TEST_F(WebRequestTest, HeadSendsIfNoneMatchEvenEmptyAndReadsTheEntityTag) {
    LocalHttpServer server(Route);
    WebRequest first = WebRequest::Head(server.Url("/etag"));
    // An empty value must still go out as a header, not be treated as a request to leave it out.
    ASSERT_TRUE(first.SetRequestHeader("If-None-Match", ""));
    first.Send();
    ASSERT_TRUE(Complete(first));
    EXPECT_EQ(WebResult::Success, first.Result());
    EXPECT_EQ(200, first.ResponseCode());
    // The route supplies "agreement page" for this target, but a HEAD answer brings no body, only
    // the status and headers.
    EXPECT_EQ("", first.Body());
    ASSERT_NE(nullptr, first.ResponseHeader("etag"));
    EXPECT_EQ("\"v1\"", *first.ResponseHeader("etag"));
    const HttpExchange seen = server.Exchanges().at(0);
    EXPECT_EQ("HEAD", seen.method);
    ASSERT_NE(nullptr, seen.Header("If-None-Match"));
    EXPECT_EQ("", *seen.Header("If-None-Match"));

    WebRequest second = WebRequest::Head(server.Url("/etag"));
    // The tag goes back exactly as received, quotes included, which is what makes the route answer
    // 304 instead of 200.
    second.SetRequestHeader("If-None-Match", *first.ResponseHeader("etag"));
    second.Send();
    ASSERT_TRUE(Complete(second));
    EXPECT_EQ(WebResult::Success, second.Result());
    EXPECT_EQ(304, second.ResponseCode());
}

TEST_F(WebRequestTest, RedirectsAreFollowedToHttpOnlyAndOnlyTheFinalHeadersCount) {
    LocalHttpServer server(Route);
    WebRequest moved = WebRequest::Get(server.Url("/old"));
    moved.Send();
    ASSERT_TRUE(Complete(moved));
    EXPECT_EQ(WebResult::Success, moved.Result());
    EXPECT_EQ("moved", moved.Body());
    EXPECT_NE(nullptr, moved.ResponseHeader("X-New"));
    EXPECT_EQ(nullptr, moved.ResponseHeader("X-Old"));

    // A server may not make the client read a local file.
    WebRequest toFile = WebRequest::Get(server.Url("/to-file"));
    toFile.Send();
    ASSERT_TRUE(Complete(toFile));
    EXPECT_EQ(WebResult::ConnectionError, toFile.Result());
    // Looks for text typical of the redirect's target, so the test would also notice if the file
    // had been read before the error was reported.
    EXPECT_THAT(toFile.Body(), testing::Not(HasSubstr("root:")));
}

TEST_F(WebRequestTest, NoAnswerInTimeAndNoListenerAreConnectionErrors) {
    LocalHttpServer server(Route);
    WebRequest silent = WebRequest::Get(server.Url("/silent"));
    // Keeps the test short: the server never answers, so only this limit ends the request, well
    // within the 60 s of RunUntil.
    silent.SetTimeoutSeconds(1);
    silent.Send();

    WebRequest refused =
        WebRequest::Get("http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/");
    refused.Send();

    // Both requests are in flight together and one loop drives them, so neither may hold up the
    // other.
    ASSERT_TRUE(RunUntil([&] { return silent.IsDone() && refused.IsDone(); }));
    EXPECT_EQ(WebResult::ConnectionError, silent.Result());
    EXPECT_THAT(silent.Error(), HasSubstr("timed out"));
    EXPECT_EQ(WebResult::ConnectionError, refused.Result());
    // No status line ever arrived, so the code stays 0. A request that got as far as a 404 would
    // carry 404 and be a protocol error.
    EXPECT_EQ(0, refused.ResponseCode());
    EXPECT_FALSE(refused.Error().empty());
}

TEST_F(WebRequestTest, ABodyPastItsLimitEndsTheTransferAndProgressReachesOne) {
    LocalHttpServer server(Route);
    testsupport::TempFolder folder;
    const std::string file = folder.Write("big.bin", std::string(5000, 'f')).string();
    struct Case {
        std::string url;
        size_t limit;
        WebResult result;
        size_t bodySize;
    };
    // A limit of 0 means no limit, and a body exactly as long as the limit still passes. The file
    // of 5000 bytes therefore arrives with a limit of 5000 and fails with 4999, by the same rule
    // as over HTTP.
    const Case cases[] = {
        {server.Url("/big"), 0, WebResult::Success, 100000},
        {server.Url("/big"), 100000, WebResult::Success, 100000},
        {server.Url("/big"), 99999, WebResult::ConnectionError, 0},
        {"file://" + file, 4999, WebResult::ConnectionError, 0},
        {"file://" + file, 5000, WebResult::Success, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " limit " + std::to_string(c.limit));
        WebRequest request = WebRequest::Get(c.url);
        request.SetMaxBodyBytes(c.limit);
        EXPECT_EQ(0.0f, request.DownloadProgress());
        ASSERT_TRUE(request.Send());
        ASSERT_TRUE(Complete(request));
        EXPECT_EQ(c.result, request.Result()) << request.Error();
        // Bytes received before the limit was hit are dropped, so a failed case shows an empty
        // body and not a truncated one.
        EXPECT_EQ(c.bodySize, request.Body().size());
        // Progress reaches 1 once the request is done, even after a failure, so it cannot be used
        // to tell success.
        EXPECT_EQ(1.0f, request.DownloadProgress());
        if (c.result != WebResult::Success) {
            EXPECT_THAT(request.Error(), HasSubstr("larger than " + std::to_string(c.limit) + " bytes"));
        }
    }
}

TEST_F(WebRequestTest, TextureRequestsDecodePicturesAndKeepTheRawBytes) {
    LocalHttpServer server(Route);
    testsupport::TempFolder folder;
    Texture picture(4, 1);
    const std::string png = picture.EncodeToPNG();
    const std::string file = folder.Write("cached.png", png).string();
    struct Case {
        std::string url;
        WebResult result;
        bool texture;
        int width;
    };
    // The transfer and the decoding are judged separately: "hello" arrives with success yet gives
    // no texture, while the 404 and the missing file already fail as transfers.
    const Case cases[] = {
        {server.Url("/pic.png"), WebResult::Success, true, 2},
        {"file://" + file, WebResult::Success, true, 4},
        {server.Url("/text"), WebResult::Success, false, 0},  // arrived, but not a picture
        {server.Url("/status/404"), WebResult::ProtocolError, false, 0},
        {"file://" + file + ".gone", WebResult::ConnectionError, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        WebTextureRequest request = WebTextureRequest::Get(c.url);
        ASSERT_TRUE(request.Send());
        ASSERT_TRUE(RunUntil([&] { return request.IsDone(); }));
        EXPECT_EQ(c.result, request.Result());
        EXPECT_EQ(c.result != WebResult::Success, request.IsHttpOrNetworkError());
        EXPECT_EQ(c.texture, request.HandledAsTexture());
        if (c.texture) {
            // The bytes as they came, for the caller to store unchanged.
            EXPECT_EQ("\x89PNG", request.RawBytes().substr(0, 4));
            // The encoded bytes of the file are at hand here, so they can be compared in full. For
            // the served picture only the signature is checked.
            if (c.url.rfind("file:", 0) == 0) {
                EXPECT_EQ(png, request.RawBytes());
            }
            auto texture = request.TakeTexture();
            ASSERT_NE(nullptr, texture);
            EXPECT_EQ(c.width, texture->Width());
            EXPECT_EQ(nullptr, request.TakeTexture());  // handed over once
        } else if (c.result == WebResult::Success) {
            // Since the transfer itself succeeded, this message is the caller's way to learn why
            // there is no texture.
            EXPECT_FALSE(request.DecodeError().empty());
        }
    }
    // The body limit must reach the underlying transfer through a texture request too: 100000
    // bytes against a limit of 1000 end as an error.
    WebTextureRequest capped = WebTextureRequest::Get(server.Url("/big"));
    capped.SetMaxBodyBytes(1000);
    ASSERT_TRUE(capped.Send());
    ASSERT_TRUE(RunUntil([&] { return capped.IsDone(); }));
    EXPECT_TRUE(capped.IsHttpOrNetworkError());
}

TEST_F(WebRequestTest, FileUrlsAreReadAndOtherUrlsRefusedOnTheNextFrame) {
    testsupport::TempFolder folder;
    const std::string file = folder.Write("page.txt", "from disk").string();
    struct Case {
        const char* what;
        WebRequest request;
        WebResult result;
        const char* body;
        const char* error;  // a part of it; "" for none
    };
    // Left non-const because each case owns its request and sending changes it. Nothing is sent
    // while the table is built; every request goes out in its own turn of the loop.
    Case cases[] = {
        {"file", WebRequest::Get("file://" + file), WebResult::Success, "from disk", ""},
        {"file head", WebRequest::Head("file://" + file), WebResult::Success, "", ""},
        {"missing file", WebRequest::Get("file://" + file + ".gone"), WebResult::ConnectionError, "", ""},
        {"post to file", WebRequest::Post("file://" + file, "x", "text/plain"), WebResult::ConnectionError,
         "", "A file URL cannot take a POST"},
        {"other scheme", WebRequest::Get("ftp://127.0.0.1/x"), WebResult::ConnectionError, "",
         "Unsupported URL"},
        {"no scheme", WebRequest::Get(file), WebResult::ConnectionError, "", "Unsupported URL"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.request.Send());
        EXPECT_FALSE(c.request.IsDone());  // refusals too arrive with a frame, like any outcome
        ASSERT_TRUE(Complete(c.request));
        EXPECT_EQ(c.result, c.request.Result()) << c.request.Error();
        EXPECT_EQ(c.body, c.request.Body());
        // An empty fragment matches any text, so for the missing file it is the check below that
        // demands a message.
        EXPECT_THAT(c.request.Error(), HasSubstr(c.error));
        if (c.result == WebResult::ConnectionError) {
            EXPECT_FALSE(c.request.Error().empty());
        }
    }
}

TEST_F(WebRequestTest, TlsPeerAndHostNameAreVerifiedAgainstTheCaFile) {
    // Made afresh for each run, so no system trust store knows this authority. The second one,
    // made for other.pem, is equally unrelated to the server certificates.
    const testsupport::Authority authority = testsupport::MakeAuthority();
    const testsupport::ServerCert good = testsupport::IssueServerCert(authority, {}, {"127.0.0.1"});
    // Signed by the same authority but issued for another name. It can fail only on the host
    // check, since the servers are reached by loopback address.
    const testsupport::ServerCert misnamed = testsupport::IssueServerCert(authority, {"peer.invalid"}, {});
    testsupport::TempFolder folder;
    const std::string goodCa = folder.Write("good.pem", authority.certPem).string();
    const std::string otherCa = folder.Write("other.pem", testsupport::MakeAuthority().certPem).string();
    // The certificates are passed by address and declared earlier, so they outlive both servers.
    LocalHttpServer goodServer(Route, &good);
    LocalHttpServer misnamedServer(Route, &misnamed);
    struct Case {
        const char* what;
        const LocalHttpServer& server;
        std::string caFile;
        WebResult result;
    };
    // Only the right authority together with a matching host succeeds. An empty path means the
    // system authorities, and a missing CA file has to fail the request, not fall back to them.
    const Case cases[] = {
        {"trusted authority", goodServer, goodCa, WebResult::Success},
        {"system authorities", goodServer, "", WebResult::ConnectionError},
        {"another authority", goodServer, otherCa, WebResult::ConnectionError},
        {"certificate of another host", misnamedServer, goodCa, WebResult::ConnectionError},
        {"CA file missing", goodServer, folder.Path().string() + "/absent.pem", WebResult::ConnectionError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the request is created, and again for every case, so no case runs with the
        // file of the one before.
        HttpSettings::Set({c.caFile});
        WebRequest request = WebRequest::Get(c.server.Url("/text"));
        request.Send();
        ASSERT_TRUE(Complete(request));
        EXPECT_EQ(c.result, request.Result()) << request.Error();
        EXPECT_EQ(c.result == WebResult::Success ? "hello" : "", request.Body());
    }
}

TEST_F(WebRequestTest, AbortAndDisposalDropTheCompletion) {
    LocalHttpServer server(Route);
    int completions = 0;
    // The silent target cannot finish by itself, so the state checked after Abort comes from the
    // abort alone. It takes effect at once, with no frame run in between.
    WebRequest aborted = WebRequest::Get(server.Url("/silent"));
    aborted.SetOnComplete([&](const WebResponse&) { ++completions; });
    aborted.Send();
    aborted.Abort();
    EXPECT_TRUE(aborted.IsDone());
    EXPECT_EQ(WebResult::ConnectionError, aborted.Result());
    EXPECT_EQ("Request aborted", aborted.Error());
    {
        // Leaving the block destroys the request right after sending, and that must cancel its
        // callback even if the worker has already fetched the answer.
        WebRequest disposed = WebRequest::Get(server.Url("/text"));
        disposed.SetOnComplete([&](const WebResponse&) { ++completions; });
        disposed.Send();
    }
    WebRequest replaced = WebRequest::Get(server.Url("/text"));
    replaced.SetOnComplete([&](const WebResponse&) { ++completions; });
    replaced.Send();
    // The new request gets no callback, so a completion counted after this point could come only
    // from the one that was replaced.
    replaced = WebRequest::Get(server.Url("/text"));  // the one it held is disposed of
    replaced.Send();
    ASSERT_TRUE(Complete(replaced));
    // Extra frames give a late completion from any of the dropped requests the chance to show
    // itself before the count is checked.
    for (int i = 0; i < 3; ++i) player.RunFrame(kFrame);
    EXPECT_EQ(0, completions);
    EXPECT_EQ(0u, engine::WebRequestWorker::Of(player)->PendingCount());
}

TEST_F(WebRequestTest, ThePlayerStopsItsWorkerWithARequestStillInFlight) {
    LocalHttpServer server(Route);
    // Declared outside the block so that it is still alive after the inner player has been
    // destroyed.
    WebRequest outlives;
    {
        Player inner;
        outlives = WebRequest::Get(server.Url("/silent"));
        outlives.Send();
        ASSERT_TRUE(server.WaitForExchanges(1, std::chrono::seconds(60)));  // the transfer is running
    }
    // A player that goes away does not complete its requests, so whoever still holds one must not
    // wait for it to become done.
    EXPECT_FALSE(outlives.IsDone());
    outlives.Abort();  // its worker is gone: only the request changes
    EXPECT_TRUE(outlives.IsDone());
}

// Adds nothing to Component; the test needs some component to start routines on.
class Host : public Component {};

// The address is taken by value, so the suspended routine owns its copy. The pointers are written
// after suspension, so what they point to must outlive the routine or the routine must be stopped
// first.
Routine Fetch(std::string url, std::string* body, int64_t* completedFrame, int64_t* resumedFrame) {
    WebRequest request = WebRequest::Get(std::move(url));
    request.SetOnComplete([completedFrame](const WebResponse&) { *completedFrame = Time::FrameCount(); });
    request.Send();
    co_await request;
    *body = request.Body();
    *resumedFrame = Time::FrameCount();
}

// The request is never sent, so nothing could ever wake a waiter; the await has to pass straight
// through.
Routine AwaitUnsent(bool* passed) {
    WebRequest request = WebRequest::Get("http://127.0.0.1:9/");
    co_await request;
    *passed = true;
}

TEST_F(WebRequestTest, RoutineAwaitingARequestResumesInTheFrameItCompletes) {
    LocalHttpServer server(Route);
    Host* host = Node::Create("host")->AddComponent<Host>();
    std::string body;
    // The start values differ, so the equality checked below cannot hold by accident when neither
    // has been written.
    int64_t completedFrame = -1, resumedFrame = -2;
    RoutineHandle handle =
        host->StartRoutine(Fetch(server.Url("/text"), &body, &completedFrame, &resumedFrame));
    ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
    EXPECT_EQ("hello", body);
    EXPECT_EQ(completedFrame, resumedFrame);

    bool passed = false;
    host->StartRoutine(AwaitUnsent(&passed));
    EXPECT_TRUE(passed);  // nothing to wait for

    // Stopping the routine disposes of the request it awaits.
    std::string never;
    host->StartRoutine(Fetch(server.Url("/silent"), &never, &completedFrame, &resumedFrame));
    // Starting a routine runs it up to its first real wait, so the request is already pending
    // although no frame has run since.
    EXPECT_EQ(1u, engine::WebRequestWorker::Of(player)->PendingCount());
    host->StopAllRoutines();
    EXPECT_EQ(0u, engine::WebRequestWorker::Of(player)->PendingCount());
}

// A HEAD with its status and entity tag, read by a task after its own await.
Task<std::string> HeadTag(std::string url, int64_t* completedFrame) {
    WebRequest request = WebRequest::Head(std::move(url));
    request.SetRequestHeader("If-None-Match", "");
    request.SetOnComplete([completedFrame](const WebResponse&) { *completedFrame = Time::FrameCount(); });
    request.Send();
    co_await request;
    // The pointer refers to data the request holds, so the text is copied into the result before
    // the request is destroyed. A reply without the header gives "404 none", for example.
    const std::string* tag = request.ResponseHeader("etag");
    co_return std::to_string(request.ResponseCode()) + " " + (tag != nullptr ? *tag : "none");
}

// Borrows the caller's request, which has to stay alive and in place until the task has finished.
Task<int> AwaitAborted(WebRequest* request) {
    co_await *request;
    co_return static_cast<int>(request->Result());
}

TEST_F(WebRequestTest, TaskAwaitingARequestResumesAfterItsCompletionOrItsAbort) {
    LocalHttpServer server(Route);
    int64_t completedFrame = -1;
    Task<std::string> tagged = HeadTag(server.Url("/etag"), &completedFrame);
    Task<std::string> missing = HeadTag(server.Url("/status/404"), &completedFrame);
    EXPECT_FALSE(tagged.IsDone());
    // Both tasks store into the same counter, so it ends up with the frame of the later
    // completion. The loop stops right after that frame, which is why the current count can be
    // compared with it.
    ASSERT_TRUE(RunUntil([&] { return tagged.IsDone() && missing.IsDone(); }));
    EXPECT_EQ("200 \"v1\"", tagged.Result());
    EXPECT_EQ("404 none", missing.Result());
    EXPECT_EQ(Time::FrameCount(), completedFrame);  // resumed in the frame it completed

    WebRequest silent = WebRequest::Get(server.Url("/silent"));
    silent.Send();
    // The task runs up to its await within this call, so it is already waiting when the abort
    // comes.
    Task<int> aborted = AwaitAborted(&silent);
    silent.Abort();
    EXPECT_FALSE(aborted.IsDone());  // never inside the abort
    player.RunFrame(kFrame);
    ASSERT_TRUE(aborted.IsDone());
    EXPECT_EQ(static_cast<int>(WebResult::ConnectionError), aborted.Result());
}

// Holds a flag set when the frame that owns it is destroyed.
struct FrameGone {
    bool* gone;
    ~FrameGone() { *gone = true; }
};

Task<int> AwaitSilent(std::string url, bool* frameGone) {
    // Declared before the request and so destroyed after it: once the flag is set, the request in
    // this frame is gone as well.
    FrameGone watch{frameGone};
    WebRequest request = WebRequest::Get(std::move(url));
    request.Send();
    co_await request;
    co_return 1;
}

TEST_F(WebRequestTest, ATaskAwaitingARequestGoesWithThePlayerThatNeverCompletesIt) {
    LocalHttpServer server(Route);
    bool frameGone = false;
    Task<int> waiting;
    {
        Player inner;
        waiting = AwaitSilent(server.Url("/silent"), &frameGone);
        // Reaching the server proves that the task has started and its transfer is under way, so
        // the player really is destroyed with the task suspended.
        ASSERT_TRUE(server.WaitForExchanges(1, std::chrono::seconds(60)));
        EXPECT_FALSE(frameGone);
    }
    // The frame held the request that held its waker: left alone, neither would ever be freed.
    EXPECT_TRUE(frameGone);
    // The task was dropped, not finished, so it never reports done and has no value to read.
    EXPECT_FALSE(waiting.IsDone());
}

TEST_F(WebRequestTest, UnsafeRequestHeadersAreRefusedWithoutEchoingThem) {
    LocalHttpServer server(Route);
    LogCapture log;
    // One request takes every case in turn, so accepted headers add up and the later ones can
    // replace the earlier.
    WebRequest request = WebRequest::Get(server.Url("/text"));
    struct Case {
        std::string name, value;
        bool accepted;
    };
    // Line breaks would let a name or value start a header of its own. The explicit length of 3
    // keeps the NUL inside the string, which would otherwise end at "a". Content-Length and
    // Transfer-Encoding describe how the body is framed, so callers may not set them, in whatever
    // case.
    const Case cases[] = {
        {"X-Bad\r\nInjected", "v", false},
        {"X-Value", "secret\r\nInjected: 1", false},
        {"X-Nul", std::string("a\0b", 3), false},
        {"", "v", false},
        {"Content-Length", "5", false},
        {"transfer-encoding", "chunked", false},
        {"X-Good", "v", true},
        {"x-good", "w", true},  // replaces the one before, whatever its case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.accepted, request.SetRequestHeader(c.name, c.value));
    }
    EXPECT_FALSE(log.Contains("Injected"));
    EXPECT_FALSE(log.Contains("secret"));
    request.Send();
    // Headers are fixed once the request has gone out, so a late one is refused and must not show
    // up at the server.
    EXPECT_FALSE(request.SetRequestHeader("X-Late", "1"));
    ASSERT_TRUE(Complete(request));
    const HttpExchange seen = server.Exchanges().at(0);
    int goodHeaders = 0;
    for (const auto& [name, value] : seen.headers) {
        // Counts both spellings, so a replacement that merely added a second header would give 2.
        if (name == "X-Good" || name == "x-good") {
            ++goodHeaders;
            EXPECT_EQ("w", value);
        }
    }
    EXPECT_EQ(1, goodHeaders);
    EXPECT_EQ(nullptr, seen.Header("X-Late"));
}

TEST_F(WebRequestTest, ManyRequestsInFlightAllCompleteAndAThrowingCompletionIsLogged) {
    LocalHttpServer server(Route);
    LogCapture log;
    std::vector<WebRequest> requests;
    int completions = 0;
    for (int i = 0; i < 25; ++i) {
        // Growing the vector relocates requests that are already sent, so their transfers and
        // callbacks have to survive that.
        requests.push_back(WebRequest::Get(server.Url(i % 2 == 0 ? "/text" : "/echo")));
        requests.back().SetOnComplete([&completions, i](const WebResponse&) {
            ++completions;
            // Thrown after the count has gone up, so all 25 are still reached. The exception must
            // stay within its own completion: the others go on, and this request's result remains
            // Success.
            if (i == 0) throw std::runtime_error("completion broke");
        });
        requests.back().Send();
    }
    ASSERT_TRUE(RunUntil([&] { return completions == 25; }));
    for (const WebRequest& request : requests) EXPECT_EQ(WebResult::Success, request.Result());
    EXPECT_TRUE(log.Contains(LogType::Exception, "Exception in web request completion: completion broke"));
}

TEST(WebRequestWithoutPlayerTest, SendFailsAtOnceWithoutAFrameLoop) {
    // Uses no fixture, because that would create a player. The case depends on there being none,
    // so this is checked first.
    ASSERT_EQ(nullptr, Player::Current());
    LogCapture log;
    bool completed = false;
    WebRequest request = WebRequest::Get("http://127.0.0.1:9/");
    request.SetOnComplete([&](const WebResponse&) { completed = true; });
    // The refusal is final and immediate: the request is done with an error, but its callback is
    // not called, so callers must check what Send returns.
    EXPECT_FALSE(request.Send());
    EXPECT_TRUE(request.IsDone());
    EXPECT_EQ(WebResult::ConnectionError, request.Result());
    EXPECT_FALSE(completed);
    EXPECT_TRUE(log.Contains(LogType::Error, "No frame loop runs web requests"));
}

TEST(HttpSettingsTest, LoadsTheCaFileFromPackageSettings) {
    struct Case {
        const char* json;
        bool ok;
        const char* caFile;  // after loading, starting from "/kept.pem"
    };
    // A missing key is no error and leaves the earlier path in place. A value of the wrong type is
    // reported, and it too leaves the path untouched.
    const Case cases[] = {
        {R"({"http.caFile":"/peers/ca.pem"})", true, "/peers/ca.pem"},
        {R"({"other":1})", true, "/kept.pem"},
        {R"({"http.caFile":5})", false, "/kept.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        HttpSettings::Set({"/kept.pem"});
        std::string error;
        const auto settings = PackageSettings::FromJson(c.json, &error);
        // Parsing must succeed even for the numeric value, so that the failure expected below
        // comes from Load and not from the JSON reader.
        ASSERT_TRUE(settings) << error;
        EXPECT_EQ(c.ok, HttpSettings::Load(*settings, &error));
        EXPECT_EQ(c.caFile, HttpSettings::CaFile());
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    HttpSettings::Clear();
    EXPECT_EQ("", HttpSettings::CaFile());
}

}  // namespace
}  // namespace engine
