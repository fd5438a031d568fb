// The HTTP agent helper against the local content peer, its log as witness: the three request forms, chunk
// events in pairs and one end, failed statuses, transport failures and a fresh connection after ResetHttp,
// requests dropped by Reset, the consumer bound and the default factory.

#include "download/http/HttpClientDownloadAgentHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/facade/WDownload.h"
#include "download/tests/http/PeerFixtures.h"
#include "tools/contentserver/ContentPeer.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 30s;  // generous: only a fault reaches it
// An odd number of bytes, 3145745, so no even buffer size divides it and the last chunk is a short
// one.
constexpr size_t kWholeSize = 3 * 1024 * 1024 + 17;
// Also odd, so that two slices have unequal lengths: 3500000 and 3500001 bytes.
constexpr size_t kSlicedSize = 7000001;

using test::Pattern;
using test::RefusingPort;

// Every event the helper raised, in order, and wake-ups from its network side.
class Recorder {
  public:
    struct Event {
        char kind;          // 'L' length, 'B' bytes, 'C' complete, 'E' error
        int64_t value = 0;  // the length; the error code
        std::string text;   // the error message
        bool deleteDownloading = false;
    };

    // Subscribes to the four events and the wake-up with lambdas that hold this, so the recorder
    // must not move. The event lists have no lock, as the events are raised inside Update on the
    // test's thread; only the wake-up count is shared with the network side.
    explicit Recorder(IDownloadAgentHelper& helper) {
        helper.AddDownloadAgentHelperUpdateLength([this](IDownloadAgentHelper&, const auto& e) {
            events.push_back({'L', e.DeltaLength(), {}, false});
        });
        helper.AddDownloadAgentHelperUpdateBytes([this](IDownloadAgentHelper&, const auto& e) {
            events.push_back({'B', e.Length(), {}, false});
            // The event's bytes are a buffer with an offset and a length; the chunk starts at the
            // offset, not at the front of the buffer.
            body.append(reinterpret_cast<const char*>(e.GetBytes().data()) + e.Offset(),
                        static_cast<size_t>(e.Length()));
        });
        helper.AddDownloadAgentHelperComplete([this](IDownloadAgentHelper&, const auto& e) {
            events.push_back({'C', e.Length(), {}, false});
        });
        helper.AddDownloadAgentHelperError([this](IDownloadAgentHelper&, const auto& e) {
            events.push_back({'E', e.ErrorCode(), e.ErrorMessage(), e.DeleteDownloading()});
        });
        helper.SetWakeUp([this] {
            std::lock_guard lock(mutex_);
            ++wakes_;
            changed_.notify_all();  // under the lock: the recorder may go once the test has seen it
        });
    }

    // An end event came after the first `from` events.
    bool EndedAfter(size_t from) const {
        // The size check keeps an end event of an earlier download from counting as the end of
        // this one.
        return events.size() > from && (events.back().kind == 'C' || events.back().kind == 'E');
    }

    // Ticks the helper, waiting for its wake-ups in between (or `tick` apart), until an end event more.
    bool Pump(IDownloadAgentHelper& helper, std::chrono::milliseconds tick = 0ms) {
        // Remembers how many events there were, so a test may pump several downloads in a row
        // without clearing the list.
        const size_t from = events.size();
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        for (;;) {
            // Read before Update. If a wake-up came between Update and the wait with the count
            // read afterwards, it would be missed and the loop would sleep until the deadline.
            const int seen = Wakes();
            helper.Update();
            if (EndedAfter(from)) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (tick > 0ms) {
                std::this_thread::sleep_for(tick);  // a slow consumer, as the manager's thread may be
            } else {
                // The result is not needed: after a timeout the loop updates once more, looks for
                // an end and then returns false.
                WaitForWakeAfter(seen, deadline);
            }
        }
    }
    bool WaitForWakeAfter(int seen, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping, so a wake-up that has already happened returns
        // at once, and a spurious one does not end the wait.
        return changed_.wait_until(lock, deadline, [&] { return wakes_ != seen; });
    }
    int Wakes() {
        std::lock_guard lock(mutex_);
        return wakes_;
    }

    // The chunk events come in pairs of equal lengths, then one end; the sum of the chunks.
    int64_t CheckPairs() const {
        // Expects a list such as L B L B C: five events, an odd number. The loop takes indices 0
        // and 2 and stops at 4, leaving the end event to the caller, who checks whether it is a
        // completion or an error.
        int64_t sum = 0;
        EXPECT_EQ(1u, events.size() % 2) << "pairs and one end";
        for (size_t i = 0; i + 1 < events.size(); i += 2) {
            EXPECT_EQ('L', events[i].kind) << i;
            EXPECT_EQ('B', events[i + 1].kind) << i;
            EXPECT_EQ(events[i].value, events[i + 1].value) << i;
            // No chunk may exceed the helper's buffer, however much data has arrived between two
            // updates.
            EXPECT_LE(events[i].value, static_cast<int64_t>(HttpClientDownloadAgentHelper::kBufferBytes));
            sum += events[i].value;
        }
        return sum;
    }

    std::vector<Event> events;
    std::string body;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int wakes_ = 0;  // guarded by mutex_
};

class HttpAgentHelperTest : public testing::Test {
  protected:
    // The files are written before the peer starts, and the peer serves their folder under the
    // prefix "cdn".
    void SetUp() override {
        folder_.Write("whole", whole_);
        folder_.Write("sliced", sliced_);
        folder_.Write("small", "0123456789");
        contentserver::Options options;
        options.prefixes = {{"cdn", folder_.Path(), 0}};
        peer_ = std::make_unique<contentserver::ContentPeer>(std::move(options));
    }
    // The recorder goes before the helper: its wake-up must not run any more.
    void TearDown() override { helper_.SetWakeUp({}); }
    std::string Url(const std::string& path) const { return peer_->BaseUrl("cdn") + path; }
    void SetFaults(const std::string& json) {
        std::string error;
        ASSERT_TRUE(peer_->SetFaults(json, error)) << error;
    }
    // Waits until the peer has logged n requests and then demands exactly n, so an unexpected
    // extra request fails as well. The listing of the log is built only when that check fails.
    std::vector<contentserver::LogEntry> LogOf(size_t n) {
        EXPECT_TRUE(peer_->WaitForLog(n, kBound));
        auto log = peer_->Log();
        EXPECT_EQ(n, log.size()) << [&] {
            std::string all;
            for (const auto& e : log) all += contentserver::LogLine(e) + "\n";
            return all;
        }();
        log.resize(std::max(n, log.size()));  // so that a failed wait fails the checks, not the test program
        return log;
    }

    // The order of the members matters. The peer is destroyed before the folder it serves, and the
    // recorder is declared after the helper because its constructor subscribes to it.
    const std::string whole_ = Pattern(kWholeSize, 1);
    const std::string sliced_ = Pattern(kSlicedSize, 2);
    testsupport::TempFolder folder_;
    std::unique_ptr<contentserver::ContentPeer> peer_;
    HttpClientDownloadAgentHelper helper_;
    Recorder recorder_{helper_};
};

TEST_F(HttpAgentHelperTest, TheWholeFileComesInChunkPairsAndOneCompletionWithTheirSum) {
    helper_.Download(Url("/whole"), std::any());
    ASSERT_TRUE(recorder_.Pump(helper_));
    EXPECT_EQ(static_cast<int64_t>(kWholeSize), recorder_.CheckPairs());
    EXPECT_EQ('C', recorder_.events.back().kind);
    EXPECT_EQ(static_cast<int64_t>(kWholeSize), recorder_.events.back().value);
    // Compared inside EXPECT_TRUE, so a failure does not print megabytes of content.
    EXPECT_TRUE(recorder_.body == whole_);
    // A download of the whole file must send no Range header.
    EXPECT_EQ("", LogOf(1)[0].range);
}

TEST_F(HttpAgentHelperTest, AResumeAndTwoSlicesSendTheirRanges) {
    // One offset means from there to the end: 3145745 - 1000000 leaves 2145745 bytes.
    helper_.Download(Url("/whole"), 1000000, std::any());
    ASSERT_TRUE(recorder_.Pump(helper_));
    EXPECT_EQ(static_cast<int64_t>(kWholeSize - 1000000), recorder_.CheckPairs());
    EXPECT_TRUE(recorder_.body == whole_.substr(1000000));

    std::string slices;
    // Both ends are inclusive, hence the + 1 below: 0 to 3499999 is 3500000 bytes and 3500000 to
    // 7000000 is 3500001, together the 7000001 of the file.
    for (const auto& [from, to] : {std::pair<int64_t, int64_t>{0, 3499999}, {3500000, 7000000}}) {
        recorder_.events.clear();
        recorder_.body.clear();
        helper_.Download(Url("/sliced"), from, to, std::any());
        ASSERT_TRUE(recorder_.Pump(helper_));
        EXPECT_EQ(to - from + 1, recorder_.CheckPairs());
        EXPECT_EQ(to - from + 1, recorder_.events.back().value);
        slices += recorder_.body;
    }
    EXPECT_TRUE(slices == sliced_);
    const auto log = LogOf(3);
    // The resume leaves the end of its range open, while the slices name both ends.
    EXPECT_EQ("bytes=1000000-", log[0].range);
    EXPECT_EQ("bytes=0-3499999", log[1].range);
    EXPECT_EQ("bytes=3500000-7000000", log[2].range);
}

TEST_F(HttpAgentHelperTest, ASlowConsumerGetsTheSameEvents) {
    helper_.Download(Url("/sliced"), std::any());
    // With a tick the pump sleeps a fixed 50 ms and ignores the wake-ups, so the network side has
    // to wait for its data to be taken. Nothing may be lost, doubled or reordered by that.
    ASSERT_TRUE(recorder_.Pump(helper_, 50ms));
    EXPECT_EQ(static_cast<int64_t>(kSlicedSize), recorder_.CheckPairs());
    EXPECT_EQ(static_cast<int64_t>(kSlicedSize), recorder_.events.back().value);
    EXPECT_TRUE(recorder_.body == sliced_);
}

TEST_F(HttpAgentHelperTest, AFailedStatusIsOneErrorWithItsCodeAndReasonAnd416AsksToDelete) {
    struct StatusCase {
        const char* knobs;
        const char* path;
        std::optional<int64_t> from;
        int code;
        const char* reason;
        bool deleteDownloading;
    };
    // The file "small" has 10 bytes, at offsets 0 to 9, so a resume from 10 starts just past the
    // end and gets 416. That is the one case that asks for the partial file to be deleted.
    const StatusCase cases[] = {
        {"[]", "/missing", std::nullopt, 404, "Not Found", false},
        {R"([{"status": 500}])", "/whole", std::nullopt, 500, "Internal Server Error", false},
        {R"([{"status": 503}])", "/whole", 10, 503, "Service Unavailable", false},
        {"[]", "/small", 10, 416, "Range Not Satisfiable", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Set anew for each case. The empty list in the last one clears the 503 before it, which
        // would otherwise answer that request too.
        SetFaults(c.knobs);
        recorder_.events.clear();
        if (c.from) {
            helper_.Download(Url(c.path), *c.from, std::any());
        } else {
            helper_.Download(Url(c.path), std::any());
        }
        ASSERT_TRUE(recorder_.Pump(helper_));
        ASSERT_EQ(1u, recorder_.events.size());
        EXPECT_EQ('E', recorder_.events[0].kind);
        EXPECT_EQ(c.code, recorder_.events[0].value);
        EXPECT_EQ(c.reason, recorder_.events[0].text);
        EXPECT_EQ(c.deleteDownloading, recorder_.events[0].deleteDownloading);
        // One more update after the end must not raise the error a second time.
        helper_.Update();
        EXPECT_EQ(1u, recorder_.events.size()) << "one end only";
    }
}

// Tells connections apart by the peer's log: two requests in a row share one, and after a failed
// connect and ResetHttp the next request opens another.
TEST_F(HttpAgentHelperTest, ATransportFailureIs1001AndAfterResetHttpTheNextRequestHasANewConnection) {
    helper_.Download(Url("/small"), std::any());
    ASSERT_TRUE(recorder_.Pump(helper_));
    helper_.Download(Url("/small"), std::any());  // reuses the kept connection
    ASSERT_TRUE(recorder_.Pump(helper_));

    recorder_.events.clear();
    // Kept alive during the request, so that the port goes on refusing connections.
    const RefusingPort refusing;
    helper_.Download("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/small", std::any());
    ASSERT_TRUE(recorder_.Pump(helper_));
    ASSERT_EQ(1u, recorder_.events.size());
    EXPECT_EQ(HttpClientDownloadAgentHelper::kTransportErrorCode, recorder_.events[0].value);
    // The missing first letter lets both "Connect" and "connect" match, as the exact wording is
    // left to the transport.
    EXPECT_NE(std::string::npos, recorder_.events[0].text.find("onnect")) << recorder_.events[0].text;
    EXPECT_FALSE(recorder_.events[0].deleteDownloading);
    helper_.ResetHttp();  // what the agent does after a 1001

    recorder_.events.clear();
    helper_.Download(Url("/small"), std::any());
    ASSERT_TRUE(recorder_.Pump(helper_));
    EXPECT_EQ('C', recorder_.events.back().kind);
    // Four downloads but three log entries, because the refused one never reached the peer.
    const auto log = LogOf(3);
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(log[0].connection, log[1].connection);
    EXPECT_NE(log[1].connection, log[2].connection);
}

TEST_F(HttpAgentHelperTest, AfterResetNothingOfTheAbandonedRequestIsRaised) {
    // At 400000 bytes a second the 3145745 bytes take almost 8 seconds, so the transfer is still
    // running when Reset is called.
    SetFaults(R"([{"path": "/whole", "rateBytesPerSecond": 400000}])");
    helper_.Download(Url("/whole"), std::any());
    // No wake-up has been counted yet, so this waits for the first chunk; the update that follows
    // must raise at least its pair of events.
    ASSERT_TRUE(recorder_.WaitForWakeAfter(0, std::chrono::steady_clock::now() + kBound));
    helper_.Update();
    ASSERT_GE(recorder_.events.size(), 2u);
    helper_.Reset();
    recorder_.events.clear();
    recorder_.body.clear();
    // A chunk may already have been handed over when Reset came. This update must not raise it.
    helper_.Update();
    EXPECT_TRUE(recorder_.events.empty());

    helper_.Download(Url("/small"), std::any());
    ASSERT_TRUE(recorder_.Pump(helper_));
    // The abandoned request ends after the next one began; nothing of it comes.
    const auto log = LogOf(2);
    // The peer logs a request when it ends, and the two may end in either order, so the entry is
    // picked by its path.
    const auto& abandoned = log[0].path == "/whole" ? log[0] : log[1];
    EXPECT_EQ("closed", abandoned.end);
    helper_.Update();
    // Ten bytes fit in one chunk: a length event, a bytes event and the completion, with nothing
    // from the abandoned file among them.
    ASSERT_EQ(3u, recorder_.events.size());
    EXPECT_EQ(10, recorder_.CheckPairs());
    EXPECT_EQ(10, recorder_.events.back().value);
    EXPECT_EQ("0123456789", recorder_.body);
}

TEST_F(HttpAgentHelperTest, AChunkNotTakenWithinTheConsumerBoundCancelsAs1001) {
    // At this rate the file needs more than 15 seconds, far longer than the 300 ms bound set
    // below.
    SetFaults(R"([{"rateBytesPerSecond": 200000}])");  // still sending when the bound passes
    helper_.SetConsumerBound(300ms);
    helper_.Download(Url("/whole"), std::any());
    ASSERT_TRUE(recorder_.WaitForWakeAfter(0, std::chrono::steady_clock::now() + kBound));
    // No tick: the peer sees the client give up.
    EXPECT_EQ("closed", LogOf(1)[0].end);
    ASSERT_TRUE(recorder_.Pump(helper_));
    // What was received before the cancellation still comes out as proper pairs ahead of the
    // error, and it is an unbroken beginning of the file.
    const int64_t delivered = recorder_.CheckPairs();
    EXPECT_TRUE(recorder_.body == whole_.substr(0, static_cast<size_t>(delivered)));
    EXPECT_EQ('E', recorder_.events.back().kind);
    EXPECT_EQ(HttpClientDownloadAgentHelper::kTransportErrorCode, recorder_.events.back().value);
    EXPECT_EQ("The received data was not taken within 300 ms", recorder_.events.back().text);
}

// Checks the concrete type that the factory makes, then uses that helper to show that Download and
// Update do nothing after Dispose.
TEST_F(HttpAgentHelperTest, TheDefaultFactoryMakesThisHelperAndADisposedOneSendsNothing) {
    const WDownload::AgentHelperFactory factory = WDownload::HttpAgentHelper();
    ASSERT_TRUE(factory);
    std::unique_ptr<IDownloadAgentHelper> made = factory();
    ASSERT_NE(nullptr, dynamic_cast<HttpClientDownloadAgentHelper*>(made.get()));
    // Destroyed before the helper, as it is declared later. Its wake-up is not taken back here, so
    // the helper has to be disposed while the recorder still exists.
    Recorder disposedRecorder(*made);  // made is disposed before it goes
    made->Dispose();
    made->Download(Url("/whole"), std::any());
    made->Update();
    EXPECT_TRUE(disposedRecorder.events.empty());
    EXPECT_EQ("", made->GetMd5());

    // A real request from another helper gives the log something to wait for. The single entry for
    // it then shows that the disposed helper sent nothing, without a wait of fixed length.
    helper_.Download(Url("/small"), std::any());
    ASSERT_TRUE(recorder_.Pump(helper_));
    const auto log = LogOf(1);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("/small", log[0].path);
}

}  // namespace
}  // namespace QVFramework::Download
