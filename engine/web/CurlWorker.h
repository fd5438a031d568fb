#pragma once
// The one way the program runs curl transfers in the background: a thread with a curl multi handle that runs
// the transfers its clients hand it. A transfer sets up its own easy handle; the worker only runs it and
// hands what the transfer makes of its end to the queue its owner gave, which decides where and on which
// thread that completion runs (the next frame, the main-thread queue, ...).
//
//   engine::CurlWorker worker("Fetches", [&queue](std::function<void()> done) {
//       queue.Push(std::move(done));
//   });
//   const auto id = worker.Add(std::make_unique<MyTransfer>(url));
//
// Shutdown: the destructor stops the thread and joins it; transfers still queued or running are dropped and
// their completions never reach the queue. The queue is not called after the destructor returns.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace engine {

// One transfer. Made on any thread; from CurlWorker::Add on, it belongs to the worker, which destroys it on
// its thread once it has ended (or in its destructor). Nothing of it may throw through curl.
class CurlTransfer {
  public:
    enum class Refusal {
        SetUp,  // no easy handle, or Configure refused
        Start,  // the multi handle would not take it
    };

    virtual ~CurlTransfer() = default;

    // Worker thread, before the transfer starts: sets every option of the transfer on `easy` (its URL, the
    // set-up of engine/web/Curl.h, callbacks with this object as their data). The worker owns the handle and
    // keeps CURLOPT_PRIVATE and CURLOPT_PREREQFUNCTION (the hooks of engine/web/ConnectHooks.h) for itself.
    // The callbacks run on the worker thread while the transfer runs: a streaming transfer takes its bytes
    // there and puts them where it likes. False: refused.
    virtual bool Configure(CURL* easy) = 0;
    // A write callback may return CURL_WRITEFUNC_PAUSE to hold the transfer until CurlWorker::Resume.
    // Worker thread, once the transfer has ended: curl's result (CURLE_OK or the failure); `easy` can still
    // be read (CURLINFO_*). Returns the completion that goes to the worker's queue; empty when there is none.
    virtual std::function<void()> Finish(CURL* easy, CURLcode result) = 0;
    // Worker thread, instead of Finish, for a transfer that never ran.
    virtual std::function<void()> Refuse(Refusal refusal) = 0;
    // Worker thread, between curl's steps and at least once a second while the transfer runs (also while
    // it is paused): true ends it at once, as Finish with CURLE_OPERATION_TIMEDOUT. For limits that curl
    // does not keep itself, such as how long a paused transfer may wait.
    virtual bool Overdue(std::chrono::steady_clock::time_point /*now*/) { return false; }
};

class CurlWorker {
  public:
    using TransferId = uint64_t;
    // Called on the worker thread, without any lock of the worker held, with the completion of each transfer
    // that ended (possibly empty); never for a cancelled one. It may Add or Cancel.
    using Queue = std::function<void(std::function<void()> completion)>;

    // Starts the thread, named `threadName` (at most 15 characters are kept). Without a multi handle there is
    // no thread and Running() is false.
    CurlWorker(std::string threadName, Queue queue);
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    // False when curl could not make the multi handle: the client fails its requests its own way.
    bool Running() const;

    // Any thread. Queues the transfer and wakes the worker; the id is never 0. When the worker is not running
    // the transfer is destroyed unrun and the id is 0.
    TransferId Add(std::unique_ptr<CurlTransfer> transfer);
    // Any thread. Drops the transfer, running or still queued, without Finish. One that has ended already may
    // have its completion in the queue, or on its way there: the client tells those apart. Unknown ids are
    // ignored.
    void Cancel(TransferId id);
    // Any thread. Lets a transfer that paused itself (its write callback returned CURL_WRITEFUNC_PAUSE) go
    // on; curl may hand it the held bytes at once. Ids that are not running, or not paused, are ignored.
    void Resume(TransferId id);

  private:
    struct Loop;
    std::unique_ptr<Loop> loop_;  // the thread, its multi handle and what it shares with the callers
};

}  // namespace engine
