// Streaming GETs and HEAD requests on the curl worker against the local content peer, its log as witness:
// the range forms, chunks handed over through the caller's buffer with back-pressure, the end at the
// headers of a failed status, transport failures, cancellation, fresh connections, TLS, the connect hooks,
// no proxy.

#include "engine/web/HttpStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/web/ConnectHooks.h"
#include "engine/web/CurlWorker.h"
#include "engine/web/HttpHead.h"
#include "engine/web/HttpSettings.h"
#include "tools/contentserver/ContentPeer.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using Kind = HttpStream::Outcome::Kind;

constexpr auto kBound = 20s;  // generous: only a fault reaches it
// 1,048,699 bytes: sixteen buffers of 64 KiB and 123 bytes more, so the last piece does not fill
// the buffer.
constexpr size_t kFileSize = 1024 * 1024 + 123;

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // Multiplying by 131 alone repeats every 256 bytes; the slow term i / 4093 shifts the pattern
    // so that blocks out of place show. Bytes 1 and 257 are both 131, but byte 4097 is 132.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
    return bytes;
}

// Wake-ups from the worker thread, which the consumer waits on.
class Waker {
  public:
    // The returned function points at this object, so the waker has to outlive the stream that
    // calls it.
    std::function<void()> Hook() {
        return [this] {
            {
                std::lock_guard lock(mutex_);
                ++count_;
            }
            changed_.notify_all();
        };
    }
    // Waits for a wake-up after which `ready` holds; `ready` runs on this thread.
    bool WaitUntil(const std::function<bool()>& ready) {
        // One deadline for the whole call, so wake-ups that bring nothing do not prolong the wait.
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        std::unique_lock lock(mutex_);
        for (;;) {
            // Noted before the check, so a wake-up that comes between the check and the wait
            // changes the count and ends the wait at once. Noting it afterwards could lose that
            // wake-up.
            const int seen = count_;
            // Let go because the check calls into the stream, while the hook takes this mutex on
            // the worker's thread; holding it across both could deadlock.
            lock.unlock();
            if (ready()) return true;
            lock.lock();
            if (!changed_.wait_until(lock, deadline, [&] { return count_ != seen; })) return false;
        }
    }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;  // guarded by mutex_
};

struct Drained {
    std::string body;
    std::vector<size_t> chunks;
    // Stays empty when the bound passed without a result.
    std::optional<HttpStream::Outcome> outcome;
};

// The consumer: takes every chunk until the request's result is in.
Drained Drain(HttpStream& stream, std::span<char> buffer, Waker& waker) {
    Drained d;
    const bool ended = waker.WaitUntil([&] {
        // Loops because a new chunk may be there right after a release. A length of 0 means that
        // nothing waits at the moment, not that the body has ended; the result below says that.
        while (const size_t n = stream.Chunk()) {
            d.chunks.push_back(n);
            // Copied before the release, after which the worker may write over the same bytes.
            d.body.append(buffer.data(), n);
            stream.Release();
        }
        d.outcome = stream.Result();
        return d.outcome.has_value();
    });
    EXPECT_TRUE(ended) << "no result within the bound";
    return d;
}

// Members are destroyed in reverse order: the stream first, while the waker, the buffer and the
// worker it uses still exist. Keep that order when adding members.
class HttpStreamTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_.Write("file", file_);
        folder_.Write("small", "0123456789");
    }
    void TearDown() override {
        // Settings and hooks are shared by the whole process, so what one test sets would
        // otherwise reach the next.
        HttpSettings::Clear();
        ConnectHooks::Clear();
    }

    // Has to come first in a test, as Url and SetFaults go through the peer it creates. The
    // options are taken by value because the prefix is filled in here.
    contentserver::ContentPeer& Peer(contentserver::Options options = {}) {
        options.prefixes = {{"cdn", folder_.Path(), 0}};
        peer_ = std::make_unique<contentserver::ContentPeer>(std::move(options));
        return *peer_;
    }
    std::string Url(const std::string& path) const { return peer_->BaseUrl("cdn") + path; }
    void SetFaults(const std::string& json) {
        std::string error;
        // A fatal failure leaves this helper only; the calling test goes on.
        ASSERT_TRUE(peer_->SetFaults(json, error)) << error;
    }

    const std::string file_ = Pattern(kFileSize);
    testsupport::TempFolder folder_;
    std::unique_ptr<contentserver::ContentPeer> peer_;
    // Completions run at once on the worker thread: results show as soon as a transfer ends.
    CurlWorker worker_{"HttpStreamTest", [](std::function<void()> done) {
                           if (done) done();
                       }};
    // Parentheses give the size, where braces would read the number as an element. The vector must
    // not be resized later, as the stream writes straight into its storage.
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    Waker waker_;
    HttpStream stream_{worker_, buffer_, waker_.Hook()};
};

TEST_F(HttpStreamTest, SendsEachRangeFormAndDeliversItsBytes) {
    Peer();
    struct RangeCase {
        std::optional<HttpRange> range;
        const char* header;  // as the peer logged it
        long status;
        // The slice of the file that the body must equal. Both ends of a range count, so 0 to 3499
        // is 3500 bytes.
        size_t first, count;
    };
    // The last range ends at kFileSize - 1, which is 1048698. The whole file without a range gives
    // 200, the other forms 206.
    const RangeCase cases[] = {
        {std::nullopt, "", 200, 0, kFileSize},
        {HttpRange{1000}, "bytes=1000-", 206, 1000, kFileSize - 1000},
        {HttpRange{0, 3499}, "bytes=0-3499", 206, 0, 3500},
        {HttpRange{3500, kFileSize - 1}, "bytes=3500-1048698", 206, 3500, kFileSize - 3500},
    };
    size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        stream_.Start({Url("/file"), c.range});
        const Drained d = Drain(stream_, buffer_, waker_);
        ASSERT_TRUE(d.outcome);
        EXPECT_EQ(Kind::Success, d.outcome->kind) << d.outcome->message;
        EXPECT_EQ(c.status, d.outcome->status);
        EXPECT_EQ(static_cast<int64_t>(c.count), d.outcome->bytes);
        // Compared as a bool so that a failure does not print a megabyte of bytes.
        EXPECT_TRUE(d.body == file_.substr(c.first, c.count));
        ASSERT_TRUE(stream_.Headers());
        EXPECT_EQ(c.status, stream_.Headers()->status);
        // The peer may write its entry after the client already has its result. The last entry
        // belongs to this case only once the log has grown by one.
        ASSERT_TRUE(peer_->WaitForLog(++logged, kBound));
        EXPECT_EQ(c.header, peer_->Log().back().range);
        EXPECT_EQ("complete", peer_->Log().back().end);
    }
}

TEST_F(HttpStreamTest, AChunkWaitingInTheBufferHoldsTheTransferUntilReleased) {
    Peer();
    stream_.Start({Url("/file"), std::nullopt});
    ASSERT_TRUE(waker_.WaitUntil([&] { return stream_.Chunk() > 0; }));
    // Held: the chunk and the bytes under it stay as they are however long the consumer takes.
    const size_t first = stream_.Chunk();
    const std::string copy(buffer_.data(), first);
    ASSERT_TRUE(peer_->WaitForRequests(1, kBound));
    EXPECT_EQ(first, stream_.Chunk());
    EXPECT_EQ(copy, std::string(buffer_.data(), first));
    // The file is about sixteen times the size of the buffer, so with one chunk held the request
    // cannot have ended.
    EXPECT_FALSE(stream_.Result());
    std::string body = copy;
    stream_.Release();
    const Drained rest = Drain(stream_, buffer_, waker_);
    body += rest.body;
    EXPECT_TRUE(body == file_);
    for (const size_t n : rest.chunks) EXPECT_LE(n, buffer_.size());
    // The division gives 16, and the 1 counts the chunk taken before Drain. Fewer chunks would
    // mean that one was larger than the buffer.
    EXPECT_GE(rest.chunks.size() + 1, kFileSize / buffer_.size());  // never more than the buffer at once
    EXPECT_EQ(static_cast<int64_t>(kFileSize), rest.outcome->bytes);
}

TEST_F(HttpStreamTest, AFailedStatusEndsAtItsHeadersWithItsReasonPhrase) {
    Peer();
    struct StatusCase {
        const char* knobs;
        std::optional<HttpRange> range;
        long status;
        const char* reason;
    };
    // The last case sets no fault: its range starts one past the final byte, 1048698, so the peer
    // itself answers 416. It relies on the new list replacing the 503 of the case before.
    const StatusCase cases[] = {
        {R"([{"status": 404}])", std::nullopt, 404, "Not Found"},
        {R"([{"status": 500}])", std::nullopt, 500, "Internal Server Error"},
        {R"([{"status": 503}])", HttpRange{5}, 503, "Service Unavailable"},
        {"[]", HttpRange{kFileSize}, 416, "Range Not Satisfiable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SetFaults(c.knobs);
        stream_.Start({Url("/file"), c.range});
        const Drained d = Drain(stream_, buffer_, waker_);
        ASSERT_TRUE(d.outcome);
        EXPECT_EQ(Kind::HttpError, d.outcome->kind);
        EXPECT_EQ(c.status, d.outcome->status);
        EXPECT_EQ(c.reason, d.outcome->message);
        // The body of an error reply is not handed over, so neither bytes nor chunks are reported.
        EXPECT_EQ(0, d.outcome->bytes);
        EXPECT_TRUE(d.chunks.empty());
    }
}

TEST_F(HttpStreamTest, TransportFailuresComeWithCurlsText) {
    Peer();
    stream_.Start({"http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/file"});
    Drained d = Drain(stream_, buffer_, waker_);
    ASSERT_TRUE(d.outcome);
    EXPECT_EQ(Kind::Transport, d.outcome->kind);
    EXPECT_EQ(0, d.outcome->status);
    // The first letter is left out so that "Connect" and "connect" both match.
    EXPECT_NE(std::string::npos, d.outcome->message.find("onnect")) << d.outcome->message;

    SetFaults(R"([{"dropAfterBytes": 100000}])");
    stream_.Start({Url("/file")});
    d = Drain(stream_, buffer_, waker_);
    ASSERT_TRUE(d.outcome);
    EXPECT_EQ(Kind::Transport, d.outcome->kind);
    // The headers had arrived before the drop, so the status is 200 although the request failed.
    // The kind has to be checked, not the status alone.
    EXPECT_EQ(200, d.outcome->status);
    EXPECT_EQ(100000, d.outcome->bytes);
    EXPECT_TRUE(d.body == file_.substr(0, 100000));
    EXPECT_FALSE(d.outcome->message.empty());
}

TEST_F(HttpStreamTest, CancelledRequestsNeverTouchTheBufferAgain) {
    Peer();
    // At this rate the file takes about 2.6 seconds, so the transfer is still running when it is
    // cancelled.
    SetFaults(R"([{"rateBytesPerSecond": 400000}])");
    stream_.Start({Url("/file")});
    ASSERT_TRUE(waker_.WaitUntil([&] { return stream_.Chunk() > 0; }));
    stream_.Release();  // the transfer goes on into the buffer
    stream_.Cancel();
    const int wakes = waker_.Count();
    // Fills the buffer from this thread, which relies on the worker having left it when Cancel
    // returned. A late write would show as a byte other than Z once the peer has logged the end.
    std::fill(buffer_.begin(), buffer_.end(), 'Z');
    ASSERT_TRUE(peer_->WaitForLog(1, kBound));  // the peer saw the connection go
    EXPECT_EQ("closed", peer_->Log()[0].end);
    EXPECT_EQ(std::vector<char>(buffer_.size(), 'Z'), buffer_);
    EXPECT_EQ(0u, stream_.Chunk());
    EXPECT_FALSE(stream_.Result());
    // Counted after Cancel, so a hook called for the dropped request would change the number.
    EXPECT_EQ(wakes, waker_.Count());

    // A request started over one still running gets only its own bytes and result.
    SetFaults(R"([{"path": "/file", "rateBytesPerSecond": 400000}])");
    stream_.Start({Url("/file")});
    ASSERT_TRUE(waker_.WaitUntil([&] { return stream_.Chunk() > 0; }));
    stream_.Start({Url("/small")});
    const Drained d = Drain(stream_, buffer_, waker_);
    EXPECT_EQ("0123456789", d.body);
    EXPECT_EQ(10, d.outcome->bytes);
}

TEST_F(HttpStreamTest, AChunkLeftUntakenPastItsLimitEndsTheRequestAndItsConnection) {
    Peer();
    // The whole file would take about 10 seconds, far beyond the limit of 300 ms.
    SetFaults(R"([{"rateBytesPerSecond": 100000}])");  // still sending when the limit passes
    HttpStream::Request request(Url("/file"));
    request.chunkWaitLimitMs = 300;
    stream_.Start(request);
    ASSERT_TRUE(waker_.WaitUntil([&] { return stream_.Chunk() > 0; }));
    // Not released: the peer sees the client go once the limit has passed.
    ASSERT_TRUE(peer_->WaitForLog(1, kBound));
    EXPECT_EQ("closed", peer_->Log()[0].end);
    // The chunk outlasts the end of its request and can still be taken. Its length is noted before
    // the release because Drain collects only what follows, and the outcome counts both.
    const size_t held = stream_.Chunk();
    stream_.Release();
    const Drained d = Drain(stream_, buffer_, waker_);
    ASSERT_TRUE(d.outcome);
    EXPECT_EQ(Kind::Transport, d.outcome->kind);
    EXPECT_EQ("The received data was not taken within 300 ms", d.outcome->message);
    EXPECT_EQ(static_cast<int64_t>(held + d.body.size()), d.outcome->bytes);
}

TEST_F(HttpStreamTest, ReusesConnectionsUnlessANewOneIsAsked) {
    Peer();
    std::mutex mutex;
    std::vector<std::pair<std::string, long>> connected;
    // The hook runs while the worker connects, so the list it fills needs the mutex.
    ConnectHooks::Set("127.0.0.1", [&](const std::string& host, const std::string& ip, long port) {
        EXPECT_EQ("127.0.0.1", host);
        std::lock_guard lock(mutex);
        connected.emplace_back(ip, port);
    });
    // The first request finds no connection and opens one, the second uses it again, and the third
    // asks for its own: three requests over two connections.
    for (const bool fresh : {false, false, true}) {
        stream_.Start({Url("/small"), std::nullopt, fresh});
        EXPECT_EQ(Kind::Success, Drain(stream_, buffer_, waker_).outcome->kind);
    }
    ASSERT_TRUE(peer_->WaitForLog(3, kBound));
    const auto log = peer_->Log();
    EXPECT_EQ(log[0].connection, log[1].connection);
    EXPECT_NE(log[1].connection, log[2].connection);
    std::lock_guard lock(mutex);
    ASSERT_EQ(2u, connected.size());  // one per new connection
    EXPECT_EQ("127.0.0.1", connected[0].first);
    EXPECT_EQ(peer_->Port("cdn"), connected[0].second);
}

TEST_F(HttpStreamTest, ConnectHooksAreThoseOfTheirHostOnly) {
    Peer();
    int calls = 0;
    ConnectHooks::Set("localhost", [&](const std::string&, const std::string&, long) { ++calls; });
    stream_.Start({Url("/small")});  // 127.0.0.1: not that host
    EXPECT_EQ(Kind::Success, Drain(stream_, buffer_, waker_).outcome->kind);
    // An empty function removes the hook, and the capitals show that host names are matched
    // without regard to case.
    ConnectHooks::Set("LOCALHOST", {});  // removed, in any case
    // Asks for a new connection because hooks are called on connecting; a hook still registered
    // for localhost would then be counted.
    stream_.Start({"http://localhost:" + std::to_string(peer_->Port("cdn")) + "/small", std::nullopt, true});
    EXPECT_EQ(Kind::Success, Drain(stream_, buffer_, waker_).outcome->kind);
    EXPECT_EQ(0, calls);
}

TEST_F(HttpStreamTest, TlsIsCheckedAgainstTheConfiguredAuthority) {
    contentserver::Options options;
    options.tls = true;
    Peer(options);
    testsupport::TempFolder cas;
    const auto own = cas.Write("own.pem", peer_->Authority().certPem);
    const auto other = cas.Write("other.pem", testsupport::MakeAuthority().certPem);
    HttpSettings::Set({own.string()});
    // Positions 2 to 4 of "0123456789", both included, are "234".
    stream_.Start({Url("/small"), HttpRange{2, 4}});
    Drained d = Drain(stream_, buffer_, waker_);
    EXPECT_EQ(Kind::Success, d.outcome->kind) << d.outcome->message;
    EXPECT_EQ("234", d.body);
    HttpSettings::Set({other.string()});
    // A new connection is needed, since one kept from the first request would skip the handshake
    // and the changed authority would go unnoticed.
    stream_.Start({Url("/small"), std::nullopt, true});
    d = Drain(stream_, buffer_, waker_);
    EXPECT_EQ(Kind::Transport, d.outcome->kind);
    EXPECT_TRUE(d.body.empty());
}

TEST_F(HttpStreamTest, GoesStraightToTheServerWhateverProxyTheEnvironmentNames) {
    Peer();
    // Nothing listens on this port, so a transfer that took the proxy from the environment would
    // fail to connect.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort());
    ::setenv("http_proxy", proxy.c_str(), 1);
    ::setenv("HTTPS_PROXY", proxy.c_str(), 1);
    stream_.Start({Url("/small")});
    // Waits for the result before the variables are removed, so they are set for the whole
    // transfer.
    const Drained d = Drain(stream_, buffer_, waker_);
    ::unsetenv("http_proxy");
    ::unsetenv("HTTPS_PROXY");
    EXPECT_EQ(Kind::Success, d.outcome->kind) << d.outcome->message;
}

TEST_F(HttpStreamTest, HeadGivesHeadersStatusesAndTimesOut) {
    Peer();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HttpHead::Result> results;
    // Turns the asynchronous request into a blocking call. It notes how many results there are,
    // adds the request, and waits for the list to grow; as calls do not overlap, the last entry is
    // its own.
    auto head = [&](const std::string& url, long timeoutMs) {
        size_t before = 0;
        {
            std::lock_guard lock(mutex);
            before = results.size();
        }
        worker_.Add(std::make_unique<HttpHead>(url, timeoutMs, [&](HttpHead::Result r) {
            // Under the lock: once the test sees the result, the condition variable may go.
            std::lock_guard lock(mutex);
            results.push_back(std::move(r));
            changed.notify_all();
        }));
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, kBound, [&] { return results.size() > before; }));
        return results.back();
    };
    HttpHead::Result r = head(Url("/small"), 10000);
    ASSERT_TRUE(r.answered) << r.error;
    EXPECT_EQ(200, r.answer.status);
    // Looked up in lower case here and in mixed case below, so the lookup must ignore case. The
    // length is that of the body a GET would bring: 10 bytes for "0123456789".
    ASSERT_NE(nullptr, r.answer.Header("content-length"));
    EXPECT_EQ("10", *r.answer.Header("content-length"));
    ASSERT_NE(nullptr, r.answer.Header("Content-MD5"));
    EXPECT_EQ("eB5eJF1ptWaXm4bijSPyxw==", *r.answer.Header("Content-MD5"));  // MD5("0123456789")

    r = head(Url("/missing"), 10000);
    // A 404 counts as answered: the flag says that a reply came, not that it was a success.
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(404, r.answer.status);
    EXPECT_EQ("Not Found", r.answer.reason);

    // The delay is far longer than the 300 ms given to the request, so the time-out comes first.
    SetFaults(R"([{"latencyMs": 5000}])");
    r = head(Url("/small"), 300);
    EXPECT_FALSE(r.answered);
    EXPECT_NE(std::string::npos, r.error.find("imed out")) << r.error;
    ASSERT_TRUE(peer_->WaitForLog(1, kBound));
    EXPECT_EQ("HEAD", peer_->Log()[0].method);
}

}  // namespace
}  // namespace engine
