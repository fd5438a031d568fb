/*
 * Streams the body of one GET from the worker thread into the caller's buffer, a chunk at a time.
 * Start makes a new Shared, owned by the consumer and the transfer together. OnBody appends blocks
 * and wakes the consumer, which takes them with Chunk and frees the buffer with Release; in
 * between, or when a block does not fit, the transfer is paused. Its end goes through the worker's
 * queue to End, and Result shows it once the last chunk is released.
 */
#include "engine/web/HttpStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/web/CurlWorker.h"
#include "engine/web/HttpSettings.h"

namespace engine {

namespace {

// Curl hands a write callback at most CURL_MAX_WRITE_SIZE bytes at a time; reading bigger blocks from the
// socket only saves calls.
constexpr long kReceiveBlockBytes = 256 * 1024;

bool IsSuccess(long status) {
    return status >= 200 && status <= 299;
}

}  // namespace

// HttpRange{100} gives "bytes=100-", and HttpRange{0, 499} gives "bytes=0-499", which is 500 bytes
// since both ends count. A server may ignore the range and answer 200 with the whole body; that is
// a success here too, so the consumer has to look at the status in Headers.
std::string HttpRange::HeaderValue() const {
    return "bytes=" + std::to_string(from) + "-" + (to ? std::to_string(*to) : std::string());
}

// What one request's transfer shares with the consumer. A new request gets a new one, so whatever an older
// transfer still does lands in its own, which nobody reads any more.
struct HttpStream::Shared {
    Shared(std::span<char> buffer, std::function<void()> wakeUp) : wake(std::move(wakeUp)), buffer_(buffer) {}

    const std::function<void()> wake;

    std::mutex mutex;
    bool cancelled = false;                              // guarded by mutex
    CurlWorker::TransferId id = 0;                       // guarded by mutex
    size_t filled = 0;                                   // guarded by mutex: bytes of the waiting chunk
    std::chrono::steady_clock::time_point waitingSince;  // guarded by mutex: when filled last left 0
    bool held = false;                  // guarded by mutex: the consumer has the chunk and not released it
    bool paused = false;                // guarded by mutex: the transfer waits for Release
    int64_t delivered = 0;              // guarded by mutex
    std::optional<HttpAnswer> headers;  // guarded by mutex
    std::optional<Outcome> outcome;     // guarded by mutex
    std::mutex wakeMutex;               // held while wake runs, so that Cancel outlasts a running one

    // Written only under mutex and while not cancelled: once Cancel has set the flag, never again.
    std::span<char> buffer_;

    // wakeMutex is held from the check to the end of wake, so Cancel either sets the flag in time
    // to stop the call or waits for it to return. The caller must not hold mutex, which is locked
    // again here.
    void Wake() {
        std::lock_guard running(wakeMutex);
        {
            std::lock_guard lock(mutex);
            if (cancelled) return;
        }
        if (wake) wake();
    }

    void End(Outcome end) {
        {
            std::lock_guard lock(mutex);
            if (cancelled || outcome) return;
            end.bytes = delivered;
            outcome = std::move(end);
        }
        Wake();
    }
};

namespace {

class StreamTransfer final : public CurlTransfer {
  public:
    StreamTransfer(std::shared_ptr<HttpStream::Shared> shared, HttpStream::Request request)
        : shared_(std::move(shared)), request_(std::move(request)), caFile_(HttpSettings::CaFile()) {}

    bool Configure(CURL* e) override {
        bool ok = true;
        auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
        CurlTransport transport;
        transport.followRedirects = true;
        transport.caFile = caFile_;
        transport.connectTimeoutMs = request_.connectTimeoutMs;
        transport.useProxy = false;
        ok = SetTransportOptions(e, request_.url, transport);
        set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_));
        set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
        set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBlockBytes));
        set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
        set(curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void*>(this)));
        set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody));
        set(curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(this)));
        if (request_.newConnection) set(curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L));
        if (request_.range) ok = ok && headerList_.Append("Range", request_.range->HeaderValue());
        ok = ok && headerList_.AppendLine("Expect:");
        set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_.Get()));
        return ok;
    }

    std::function<void()> Finish(CURL* easy, CURLcode code) override {
        HttpStream::Outcome end;
        // Read for failures too: a body cut short after a 200 ends as Transport with status 200.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &end.status);
        // The stops made by this class reach curl as a failed callback or a timeout, so they are
        // checked before code; otherwise a 404 would be reported as Transport.
        if (stoppedAtHeaders_) {
            end.kind = HttpStream::Outcome::Kind::HttpError;
            end.message = reader_.Answer().reason;
        } else if (!failure_.empty()) {
            end.kind = HttpStream::Outcome::Kind::Transport;
            end.message = failure_;
        } else if (code != CURLE_OK) {
            end.kind = HttpStream::Outcome::Kind::Transport;
            end.message = errorBuffer_[0] != '\0' ? std::string(errorBuffer_) : curl_easy_strerror(code);
        } else if (!IsSuccess(end.status)) {
            end.kind = HttpStream::Outcome::Kind::HttpError;
            end.message = reader_.Answer().reason;
        }
        return [shared = shared_, end = std::move(end)]() mutable { shared->End(std::move(end)); };
    }

    std::function<void()> Refuse(Refusal refusal) override {
        HttpStream::Outcome end;
        end.kind = HttpStream::Outcome::Kind::Transport;
        end.message = refusal == Refusal::SetUp ? "The HTTP request could not be set up"
                                                : "The HTTP request could not be started";
        return [shared = shared_, end = std::move(end)]() mutable { shared->End(std::move(end)); };
    }

    // The wait starts with the first block of a chunk; neither later blocks nor a call of Chunk
    // extend it, and only Release ends it. With a limit of 5000 ms, a chunk begun at 0 s fails the
    // request at the first look from 5 s on, and Finish then reports failure_ instead of curl's
    // timeout text.
    bool Overdue(std::chrono::steady_clock::time_point now) override {
        if (request_.chunkWaitLimitMs <= 0) return false;
        HttpStream::Shared& s = *shared_;
        std::lock_guard lock(s.mutex);
        if (s.filled == 0 || now - s.waitingSince < std::chrono::milliseconds(request_.chunkWaitLimitMs))
            return false;
        failure_ =
            "The received data was not taken within " + std::to_string(request_.chunkWaitLimitMs) + " ms";
        return true;
    }

  private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<StreamTransfer*>(user);
        if (!t->reader_.Take(std::string_view(data, size * count)) || t->reader_.Interim(true))
            return size * count;
        HttpStream::Shared& s = *t->shared_;
        std::lock_guard lock(s.mutex);
        // Published without a wake-up of its own: the consumer is next woken by the first chunk or
        // by the end.
        s.headers = t->reader_.Answer();
        if (IsSuccess(s.headers->status)) return size * count;
        // A failed status ends the request here: its body is not wanted.
        t->stoppedAtHeaders_ = true;
        return 0;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<StreamTransfer*>(user);
        const size_t length = size * count;
        HttpStream::Shared& s = *t->shared_;
        bool firstOfChunk = false;
        {
            std::lock_guard lock(s.mutex);
            if (s.cancelled) return 0;
            // A held chunk takes no more bytes even with room left, since the consumer reads the
            // buffer without the lock. With a buffer of 100 bytes and 60 filled, a block of 50
            // would make 110 and has to wait; curl keeps it and hands it over again after Resume.
            if (s.held || s.filled + length > s.buffer_.size()) {
                // With nothing waiting, no Release would come to resume the transfer, so a block
                // that can never fit fails it instead of pausing it.
                if (s.filled == 0 && !s.held) {
                    t->failure_ = "A received block is larger than the receive buffer";
                    return 0;
                }
                s.paused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            std::memcpy(s.buffer_.data() + s.filled, data, length);
            firstOfChunk = s.filled == 0;
            if (firstOfChunk) s.waitingSince = std::chrono::steady_clock::now();
            s.filled += length;
            s.delivered += static_cast<int64_t>(length);
        }
        // Blocks that only lengthen a waiting chunk do not wake the consumer again; it gets them
        // all with its next call of Chunk.
        if (firstOfChunk) s.Wake();
        return length;
    }

    const std::shared_ptr<HttpStream::Shared> shared_;
    const HttpStream::Request request_;
    const std::string caFile_;
    CurlHeaderList headerList_;
    CurlHeaderReader reader_;
    bool stoppedAtHeaders_ = false;
    std::string failure_;  // a failure of our own, which curl only sees as a write error
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace

HttpStream::HttpStream(CurlWorker& worker, std::span<char> buffer, std::function<void()> wake)
    : worker_(worker), buffer_(buffer), wake_(std::move(wake)) {}

HttpStream::~HttpStream() {
    Cancel();
}

void HttpStream::Start(Request request) {
    Cancel();
    current_ = std::make_shared<Shared>(buffer_, wake_);
    if (!worker_.Running()) {
        // No transfer shares this state yet, so no lock is needed. wake is not called either: the
        // consumer finds this result by asking for it.
        current_->outcome = Outcome{Outcome::Kind::Transport, 0, "HTTP requests are unavailable", 0};
        return;
    }
    const CurlWorker::TransferId id =
        worker_.Add(std::make_unique<StreamTransfer>(current_, std::move(request)));
    // The transfer may already be running by now. That does not matter for the id, which only
    // Cancel and Release read, on this same thread.
    std::lock_guard lock(current_->mutex);
    current_->id = id;
}

void HttpStream::Cancel() {
    if (!current_) return;
    CurlWorker::TransferId id = 0;
    {
        std::lock_guard lock(current_->mutex);
        // Set before the worker is told: OnBody copies under this mutex, so from here on no byte
        // reaches the buffer, even if curl is still handing blocks over.
        current_->cancelled = true;
        id = current_->id;
    }
    worker_.Cancel(id);
    { std::lock_guard waitForWake(current_->wakeMutex); }
    current_.reset();
}

size_t HttpStream::Chunk() {
    if (!current_) return 0;
    std::lock_guard lock(current_->mutex);
    if (current_->filled > 0) current_->held = true;
    return current_->filled;
}

void HttpStream::Release() {
    if (!current_) return;
    CurlWorker::TransferId resume = 0;
    {
        std::lock_guard lock(current_->mutex);
        if (!current_->held) return;
        current_->held = false;
        current_->filled = 0;
        if (current_->paused) resume = current_->id;
        current_->paused = false;
    }
    if (resume != 0) worker_.Resume(resume);
}

std::optional<HttpAnswer> HttpStream::Headers() const {
    if (!current_) return std::nullopt;
    std::lock_guard lock(current_->mutex);
    return current_->headers;
}

std::optional<HttpStream::Outcome> HttpStream::Result() const {
    if (!current_) return std::nullopt;
    std::lock_guard lock(current_->mutex);
    // An end recorded while a chunk waits has already used its wake-up, and Release gives no new
    // one, so the consumer has to ask for the result after releasing.
    if (current_->filled > 0) return std::nullopt;
    return current_->outcome;
}

}  // namespace engine
