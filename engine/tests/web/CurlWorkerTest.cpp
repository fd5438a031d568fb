// The curl worker against a loopback server: completions reach the owner's queue and run where it runs them,
// commands come from many threads, cancellation and shutdown drop transfers without finishing them.

#include "engine/web/CurlWorker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/web/Curl.h"
#include "tools/testsupport/LocalHttpServer.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using testsupport::HttpExchange;
using testsupport::HttpReply;
using testsupport::LocalHttpServer;

constexpr auto kBound = 60s;  // generous: only a fault reaches it

// The "/text" replies repeat their target, so a body tells which request it belongs to:
// "/text/3/7" gives "hello /text/3/7". A mix-up between parallel transfers would show.
HttpReply Route(const HttpExchange& e) {
    if (e.target == "/silent") {
        HttpReply reply;
        reply.silent = true;
        return reply;
    }
    // Curl hands over at most 16 KiB in one write by default, so 256 KiB takes 16 callbacks or
    // more.
    if (e.target == "/big") return {200, {}, std::string(256 * 1024, 'x')};
    // With a start position of 0, rfind can match at the front alone, which makes this a prefix
    // test.
    if (e.target.rfind("/text", 0) == 0) return {200, {}, "hello " + e.target};
    return {404, {}, "not here"};
}

// What a transfer ended with, as its completion reports it where the queue runs it.
struct Ended {
    std::string url;
    // Keeps its default when the transfer was refused, so CURLE_OK means success only where
    // refused is false.
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string body;
    bool refused = false;
    bool bytesOnWorkerThread = false;  // every write callback ran off the test's thread
    // Set when the transfer ends, while completedOn is set when the queue runs the completion.
    // Comparing both with the test's thread shows which part ran where.
    std::thread::id finishedOn;
    std::thread::id completedOn;
};

// Shared by the test and its transfers, which the worker may destroy on its own thread.
struct Tally {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Ended> completed;  // guarded by mutex
    int finished = 0;              // guarded by mutex: Finish or Refuse ran
    int destroyed = 0;             // guarded by mutex

    // Takes a pointer to the member, so one function serves both counters. It notifies after the
    // lock is gone, so a woken waiter does not run straight into a held mutex.
    void Note(int Tally::*counter) {
        {
            std::lock_guard lock(mutex);
            ++(this->*counter);
        }
        changed.notify_all();
    }
    // The condition runs with the mutex held, so it may read the guarded fields but must not lock
    // the mutex again. Returns false if the condition still fails when the bound has passed.
    bool WaitFor(const std::function<bool()>& condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kBound, condition);
    }
};

// One GET, owned by the worker once added. Configure comes first, then Finish, or Refuse if
// Configure returned false; a dropped transfer gets neither and is just destroyed. The result
// outlives the object because the completion takes its own copy.
class Fetch : public CurlTransfer {
  public:
    // Remembers the thread that constructs it. That is the test's thread in the test that reads
    // bytesOnWorkerThread, but a sender thread where transfers are added from many threads.
    Fetch(std::string url, std::shared_ptr<Tally> tally, bool refuse = false)
        : tally_(std::move(tally)), refuse_(refuse), testThread_(std::this_thread::get_id()) {
        ended_.url = std::move(url);
    }
    // For a dropped transfer this count is the one sign a test gets, as no completion follows. The
    // shared pointer keeps the tally alive whichever thread destroys the transfer last.
    ~Fetch() override { tally_->Note(&Tally::destroyed); }

    bool Configure(CURL* easy) override {
        // Returning false stands in for a failed set-up: the worker then calls Refuse with
        // Refusal::SetUp and the request is not sent.
        if (refuse_) return false;
        bool ok = SetTransportOptions(easy, ended_.url, CurlTransport{});
        ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK;
        // The raw pointer comes back to OnBody, so the object must stay at its address while the
        // transfer runs; the unique_ptr it is added through sees to that.
        return ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(this)) == CURLE_OK;
    }
    std::function<void()> Finish(CURL* easy, CURLcode result) override {
        ended_.result = result;
        // Read here because the completion runs later, without the handle. Stays 0 when no
        // connection was made.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &ended_.status);
        return Completion();
    }
    std::function<void()> Refuse(Refusal refusal) override {
        EXPECT_EQ(Refusal::SetUp, refusal);
        ended_.refused = true;
        return Completion();
    }

  private:
    // Static because curl calls a plain function pointer; the object comes back through the user
    // pointer. Returning less than it was given would abort the transfer.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Fetch*>(user);
        self->ended_.body.append(data, size * count);
        self->ended_.bytesOnWorkerThread = std::this_thread::get_id() != self->testThread_;
        return size * count;
    }

    std::function<void()> Completion() {
        ended_.finishedOn = std::this_thread::get_id();
        // Counted as the transfer ends, not when the completion runs, so a test can tell that a
        // cancelled transfer never got this far even if its queue is not run.
        tally_->Note(&Tally::finished);
        // Copies the tally pointer and the result, since the transfer may be destroyed long before
        // the owner runs its queue. It is mutable because it stamps the thread and then moves the
        // result out, so it is good for one run.
        return [tally = tally_, ended = ended_]() mutable {
            ended.completedOn = std::this_thread::get_id();
            {
                std::lock_guard lock(tally->mutex);
                tally->completed.push_back(std::move(ended));
            }
            tally->changed.notify_all();
        };
    }

    std::shared_ptr<Tally> tally_;
    bool refuse_;
    std::thread::id testThread_;
    Ended ended_;
};

// The owner's queue: completions wait in it until the test's thread runs them.
class TestQueue {
  public:
    // The returned function holds a pointer to this queue and is called on the worker's thread. It
    // stores the completion and runs nothing itself.
    CurlWorker::Queue Intake() {
        return [this](std::function<void()> completion) {
            {
                std::lock_guard lock(mutex_);
                waiting_.push_back(std::move(completion));
                // Counts every completion ever taken in and does not drop when RunAll empties the
                // list, so the waits below work with totals.
                ++handedOver_;
            }
            changed_.notify_all();
        };
    }
    // The count is a total since construction: after a wait for 1, the next completion is awaited
    // with 2.
    bool WaitForHandedOver(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBound, [&] { return handedOver_ >= count; });
    }
    size_t HandedOver() {
        std::lock_guard lock(mutex_);
        return handedOver_;
    }
    void RunAll() {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            // Swapped out under the lock and run outside it, so a completion may take other locks
            // and the worker can go on handing over meanwhile. What arrives during the run waits
            // for the next call.
            batch.swap(waiting_);
        }
        // Runs them in the order they were handed over. An empty function is passed over, as
        // calling one would throw.
        for (auto& completion : batch)
            if (completion) completion();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::function<void()>> waiting_;  // guarded by mutex_
    size_t handedOver_ = 0;                       // guarded by mutex_
};

// The tests create their worker as a local of the test body, so it is gone before these members
// are destroyed.
class CurlWorkerTest : public testing::Test {
  protected:
    LocalHttpServer server_{Route};
    std::shared_ptr<Tally> tally_ = std::make_shared<Tally>();
    TestQueue queue_;  // outlives the worker, as the worker requires
};

TEST_F(CurlWorkerTest, CompletionsReachTheOwnersQueueAndRunWhereItRunsThem) {
    CurlWorker worker("CurlWorkerTest", queue_.Intake());
    ASSERT_TRUE(worker.Running());
    const std::string refusedPort = "http://127.0.0.1:1/";
    // Add gives an id even to transfers that fail later: a refused connection or set-up is
    // reported through the completion, not by this return value.
    EXPECT_NE(0u, worker.Add(std::make_unique<Fetch>(server_.Url("/text"), tally_)));
    EXPECT_NE(0u, worker.Add(std::make_unique<Fetch>(server_.Url("/big"), tally_)));
    EXPECT_NE(0u, worker.Add(std::make_unique<Fetch>(server_.Url("/missing"), tally_)));
    EXPECT_NE(0u, worker.Add(std::make_unique<Fetch>(refusedPort, tally_)));
    EXPECT_NE(0u, worker.Add(std::make_unique<Fetch>(server_.Url("/refused"), tally_, true)));

    ASSERT_TRUE(queue_.WaitForHandedOver(5));
    // Waited for separately, as the hand-over of a completion does not tell whether its transfer
    // has been destroyed yet.
    EXPECT_TRUE(tally_->WaitFor([&] { return tally_->destroyed == 5; }))
        << "each transfer goes once it ended";
    {
        std::lock_guard lock(tally_->mutex);
        EXPECT_TRUE(tally_->completed.empty()) << "nothing runs before the owner runs its queue";
    }
    queue_.RunAll();

    // Held to the end of the test, so nothing below may call WaitFor or Note, which take the same
    // mutex.
    std::lock_guard lock(tally_->mutex);
    ASSERT_EQ(5u, tally_->completed.size());
    // Returns a copy, and a blank result if the URL is missing, so that a lost completion gives
    // failed checks and no access past the end.
    auto of = [&](const std::string& url) {
        const auto it = std::find_if(tally_->completed.begin(), tally_->completed.end(),
                                     [&](const Ended& e) { return e.url == url; });
        EXPECT_NE(tally_->completed.end(), it) << url;
        return it == tally_->completed.end() ? Ended{} : *it;
    };
    const Ended text = of(server_.Url("/text"));
    EXPECT_EQ(CURLE_OK, text.result);
    EXPECT_EQ(200, text.status);
    EXPECT_EQ("hello /text", text.body);
    const Ended big = of(server_.Url("/big"));
    EXPECT_EQ(256u * 1024u, big.body.size()) << "a body that comes in many writes";
    EXPECT_TRUE(big.bytesOnWorkerThread);
    // An error status is still a complete transfer to curl, so it shows in the status and not in
    // the result.
    EXPECT_EQ(404, of(server_.Url("/missing")).status);
    EXPECT_EQ(CURLE_COULDNT_CONNECT, of(refusedPort).result);
    EXPECT_TRUE(of(server_.Url("/refused")).refused);
    for (const Ended& e : tally_->completed) {
        SCOPED_TRACE(e.url);
        EXPECT_NE(std::this_thread::get_id(), e.finishedOn);
        EXPECT_EQ(std::this_thread::get_id(), e.completedOn);
    }
}

TEST_F(CurlWorkerTest, TransfersQueuedFromManyThreadsEachEndOnce) {
    constexpr int kThreads = 8;
    constexpr int kEach = 12;
    CurlWorker worker("CurlWorkerTest", queue_.Intake());
    std::mutex idsMutex;
    std::vector<CurlWorker::TransferId> ids;
    {
        std::vector<std::thread> senders;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop changes it while the threads
            // run. The rest can be references, as the threads are joined before those objects go.
            senders.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    const std::string target = "/text/" + std::to_string(t) + "/" + std::to_string(i);
                    const CurlWorker::TransferId id =
                        worker.Add(std::make_unique<Fetch>(server_.Url(target), tally_));
                    // Taken after Add has returned, so the lock covers the list alone and the
                    // calls to Add can overlap.
                    std::lock_guard lock(idsMutex);
                    ids.push_back(id);
                }
            });
        }
        for (std::thread& sender : senders) sender.join();
    }
    ASSERT_TRUE(queue_.WaitForHandedOver(kThreads * kEach));
    queue_.RunAll();

    // The ids are read without their mutex, which is sound because the senders have been joined.
    EXPECT_EQ(std::set<CurlWorker::TransferId>(ids.begin(), ids.end()).size(), ids.size())
        << "ids are unique";
    EXPECT_EQ(0, std::count(ids.begin(), ids.end(), 0u));
    std::lock_guard lock(tally_->mutex);
    ASSERT_EQ(static_cast<size_t>(kThreads * kEach), tally_->completed.size());
    std::set<std::string> bodies;
    for (const Ended& e : tally_->completed) {
        EXPECT_EQ(CURLE_OK, e.result) << e.url;
        bodies.insert(e.body);
    }
    // 8 threads with 12 targets each make 96 different bodies; a reply given to the wrong transfer
    // would turn up twice and leave fewer.
    EXPECT_EQ(static_cast<size_t>(kThreads * kEach), bodies.size()) << "each transfer got its own reply";
    // 96 exchanges for 96 transfers: none was sent a second time.
    EXPECT_EQ(static_cast<size_t>(kThreads * kEach), server_.Exchanges().size());
}

TEST_F(CurlWorkerTest, CancelDropsARunningOrQueuedTransferWithoutFinishingIt) {
    CurlWorker worker("CurlWorkerTest", queue_.Intake());
    const CurlWorker::TransferId running =
        worker.Add(std::make_unique<Fetch>(server_.Url("/silent"), tally_));
    // Makes sure the first cancel meets a running transfer and not one still in the worker's
    // queue.
    ASSERT_TRUE(server_.WaitForExchanges(1, kBound));  // on the wire, waiting for a reply that never comes
    worker.Cancel(running);
    // Queued and cancelled at once, from another thread: it may be dropped before or after it started.
    std::thread([&] {
        worker.Cancel(worker.Add(std::make_unique<Fetch>(server_.Url("/silent"), tally_)));
    }).join();
    ASSERT_TRUE(tally_->WaitFor([&] { return tally_->destroyed == 2; }));

    // Ended, or never known: a cancel changes nothing.
    const CurlWorker::TransferId done = worker.Add(std::make_unique<Fetch>(server_.Url("/text"), tally_));
    // The transfer has to end before it is cancelled, or the cancel could drop it and the count of
    // two below would not be reached.
    ASSERT_TRUE(queue_.WaitForHandedOver(1));
    worker.Cancel(done);
    worker.Cancel(done + 1000);
    worker.Cancel(0);
    // The worker goes on after all of them.
    worker.Add(std::make_unique<Fetch>(server_.Url("/text/after"), tally_));
    ASSERT_TRUE(queue_.WaitForHandedOver(2));
    queue_.RunAll();

    std::lock_guard lock(tally_->mutex);
    EXPECT_EQ(2, tally_->finished) << "the cancelled transfers never finished";
    ASSERT_EQ(2u, tally_->completed.size());
    // The order is fixed because the second transfer was added after the first had been handed
    // over.
    EXPECT_EQ("hello /text", tally_->completed[0].body);
    EXPECT_EQ("hello /text/after", tally_->completed[1].body);
}

TEST_F(CurlWorkerTest, StoppingWithTransfersInFlightDropsThemAndNeverCallsTheQueue) {
    {
        CurlWorker worker("CurlWorkerTest", queue_.Intake());
        for (int i = 0; i < 3; ++i) worker.Add(std::make_unique<Fetch>(server_.Url("/silent"), tally_));
        ASSERT_TRUE(server_.WaitForExchanges(3, kBound));
        worker.Add(std::make_unique<Fetch>(server_.Url("/silent"), tally_));  // perhaps still queued
    }  // no time-out is set: only the stop can end them
    std::lock_guard lock(tally_->mutex);
    // Checked without waiting: the worker's destructor has returned, so it must already have
    // destroyed the three running transfers and the fourth, wherever that one was.
    EXPECT_EQ(4, tally_->destroyed);
    EXPECT_EQ(0, tally_->finished);
    EXPECT_EQ(0u, queue_.HandedOver());
}

TEST_F(CurlWorkerTest, TheQueueMayAddTheNextTransfer) {
    // The worker holds no lock of its own while it hands a completion over.
    std::unique_ptr<CurlWorker> worker;
    std::atomic<int> handedOver{0};
    auto intake = queue_.Intake();
    // The pointer is assigned before the first Add, so the function does not meet a null worker
    // when it runs.
    worker = std::make_unique<CurlWorker>("CurlWorkerTest", [&](std::function<void()> completion) {
        // True for the first completion alone; without the count each completion would add another
        // transfer without end. Add is called here from inside the hand-over, which would block
        // for good if the worker held the lock that Add needs.
        if (handedOver.fetch_add(1) == 0)
            worker->Add(std::make_unique<Fetch>(server_.Url("/text/next"), tally_));
        intake(std::move(completion));
    });
    worker->Add(std::make_unique<Fetch>(server_.Url("/text/first"), tally_));
    ASSERT_TRUE(queue_.WaitForHandedOver(2));
    // Ends the worker while the counter and the intake still exist. Both are declared after the
    // pointer, so at the end of the scope they would go first and leave the worker calling into
    // dead objects.
    worker.reset();
    queue_.RunAll();
    std::lock_guard lock(tally_->mutex);
    ASSERT_EQ(2u, tally_->completed.size());
    // The second transfer is added during the first hand-over, and the worker's single thread
    // cannot hand it over until that call returns.
    EXPECT_EQ("hello /text/next", tally_->completed[1].body);
}

}  // namespace
}  // namespace engine
