#include "engine/web/WebRequestWorker.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "engine/core/Log.h"
#include "engine/web/Curl.h"
#include "engine/web/CurlWorker.h"
#include "engine/web/HttpSettings.h"
#include "engine/web/detail/WebRequestState.h"

namespace engine {

namespace {

// The URL's scheme in lower case; empty when it has none.
std::string SchemeOf(std::string_view url) {
    const auto end = url.find("://");
    if (end == std::string_view::npos || end == 0) return {};
    std::string scheme(url.substr(0, end));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

WebResponse Refusal(std::string error) {
    WebResponse response;
    response.result = WebResult::ConnectionError;
    response.error = std::move(error);
    return response;
}

// The requests sent and not yet completed. Main thread only; CompletionOf, which reads nothing of it, also
// runs on the curl worker's thread.
class Requests {
  public:
    // The request's id; its completion comes with that id.
    uint64_t Add(const std::shared_ptr<detail::WebRequestState>& state) {
        const uint64_t id = nextId_++;
        state->transferId = id;
        pending_[id] = Pending{state, 0};
        return id;
    }
    void SetTransfer(uint64_t id, CurlWorker::TransferId transfer) { pending_.at(id).transfer = transfer; }
    // The transfer to cancel (0 for none); false when the request is not pending.
    bool Remove(uint64_t id, CurlWorker::TransferId* transfer) {
        const auto it = pending_.find(id);
        if (it == pending_.end()) return false;
        *transfer = it->second.transfer;
        pending_.erase(it);
        return true;
    }
    size_t Count() const { return pending_.size(); }

    // The wakers of the tasks awaiting requests still pending, taken out of them.
    std::vector<std::function<void()>> TakeTaskWaiters() {
        std::vector<std::function<void()>> waiters;
        for (auto& [id, pending] : pending_) {
            if (const auto state = pending.state.lock()) {
                for (auto& waiter : std::exchange(state->taskWaiters, {}))
                    waiters.push_back(std::move(waiter));
            }
        }
        return waiters;
    }

    // What runs in the main thread's delivery when the request ended. The completion goes to the queue of the
    // web worker that owns this object, and never outlives it.
    std::function<void()> CompletionOf(uint64_t id, WebResponse response) {
        return [this, id, response = std::move(response)]() mutable { Complete(id, std::move(response)); };
    }

  private:
    struct Pending {
        std::weak_ptr<detail::WebRequestState> state;
        CurlWorker::TransferId transfer = 0;  // 0: refused before it reached the curl worker
    };

    void Complete(uint64_t id, WebResponse response) {
        const auto it = pending_.find(id);
        if (it == pending_.end()) return;  // cancelled
        std::shared_ptr<detail::WebRequestState> state = it->second.state.lock();
        pending_.erase(it);
        if (!state || state->done) return;
        state->response = std::move(response);
        state->done = true;
        state->transferId = 0;
        auto onComplete = std::move(state->onComplete);
        state->onComplete = nullptr;
        if (onComplete) {
            try {
                onComplete(state->response);
            } catch (const std::exception& e) {
                Log::Exception(std::string("Exception in web request completion: ") + e.what());
            } catch (...) {
                Log::Exception("Exception in web request completion: unknown exception");
            }
        }
        state->WakeTaskWaiters();
    }

    std::unordered_map<uint64_t, Pending> pending_;
    uint64_t nextId_ = 1;
};

// One request's transfer: copies of what it needs, so the worker thread never touches the main thread's
// state.
class WebTransfer final : public CurlTransfer {
  public:
    WebTransfer(Requests& requests, uint64_t id, detail::WebRequestState& state)
        : requests_(requests),
          id_(id),
          method_(state.method),
          url_(state.url),
          body_(std::move(state.body)),  // sent once; the request keeps no copy
          contentType_(state.contentType),
          headers_(state.headers),
          chunked_(state.chunked),
          timeoutSeconds_(state.timeoutSeconds),
          connectTimeoutSeconds_(state.connectTimeoutSeconds),
          maxBodyBytes_(state.maxBodyBytes),
          progress_(state.progress),
          caFile_(HttpSettings::CaFile()) {}

    bool Configure(CURL* e) override {
        bool ok = true;
        easy_ = e;
        auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
        set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_));
        CurlTransport transport;
        // file: URLs are the engine's to read; redirects still go to http and https only.
        transport.protocols = "http,https,file";
        transport.followRedirects = true;
        transport.caFile = caFile_;
        transport.connectTimeoutMs = static_cast<long>(connectTimeoutSeconds_) * 1000L;
        transport.totalTimeoutMs = static_cast<long>(timeoutSeconds_) * 1000L;
        ok = ok && SetTransportOptions(e, url_, transport);
        // Chunked transfer coding exists in HTTP/1.1 only.
        set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
        set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
        set(curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void*>(this)));
        set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody));
        set(curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(this)));

        bool hasContentType = false;
        ok = ok && headerList_.AppendAll(headers_, &hasContentType);
        switch (method_) {
            case WebMethod::Get:
                set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
                break;
            case WebMethod::Head:
                set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
                break;
            case WebMethod::Post:
                set(curl_easy_setopt(e, CURLOPT_POST, 1L));
                if (chunked_) {
                    set(curl_easy_setopt(e, CURLOPT_READFUNCTION, &OnUpload));
                    set(curl_easy_setopt(e, CURLOPT_READDATA, static_cast<void*>(this)));
                    ok = ok && headerList_.AppendLine("Transfer-Encoding: chunked");
                } else {
                    set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_.data()));
                    set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                         static_cast<curl_off_t>(body_.size())));
                }
                if (!hasContentType) {
                    ok = ok &&
                         headerList_.AppendLine(
                             "Content-Type: " +
                             (contentType_.empty() ? std::string("application/octet-stream") : contentType_));
                }
                break;
        }
        // No "Expect: 100-continue" round trip before a body: many small servers never answer it.
        ok = ok && headerList_.AppendLine("Expect:");
        set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_.Get()));
        return ok;
    }

    std::function<void()> Finish(CURL* easy, CURLcode code) override {
        WebResponse response = std::move(response_);
        response.headers = std::move(reader_.TakeAnswer().headers);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.code = status;
        if (bodyTooLarge_) {
            response.result = WebResult::ConnectionError;
            response.body.clear();
            response.error = "The response body is larger than " + std::to_string(maxBodyBytes_) + " bytes";
        } else if (code != CURLE_OK) {
            response.result = WebResult::ConnectionError;
            response.error =
                errorBuffer_[0] != '\0' ? std::string(errorBuffer_) : std::string(curl_easy_strerror(code));
        } else if (status >= 400) {
            response.result = WebResult::ProtocolError;
            response.error =
                reader_.StatusLine().empty() ? "HTTP error " + std::to_string(status) : reader_.StatusLine();
        } else {
            response.result = WebResult::Success;
        }
        return requests_.CompletionOf(id_, std::move(response));
    }

    std::function<void()> Refuse(Refusal refusal) override {
        return requests_.CompletionOf(
            id_, ::engine::Refusal(refusal == Refusal::SetUp ? "The web request could not be set up"
                                                             : "The web request could not be started"));
    }

  private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<WebTransfer*>(user);
        t->reader_.Take(std::string_view(data, size * count));
        return size * count;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<WebTransfer*>(user);
        const size_t n = size * count;
        if (t->maxBodyBytes_ > 0 && t->response_.body.size() + n > t->maxBodyBytes_) {
            t->bodyTooLarge_ = true;
            return 0;  // curl ends the transfer with a write error
        }
        t->response_.body.append(data, n);
        t->progress_->received.store(t->response_.body.size(), std::memory_order_relaxed);
        // The announced length is known once the headers are in: asked until then, not per chunk.
        curl_off_t length = -1;
        if (t->progress_->expected.load(std::memory_order_relaxed) < 0 &&
            curl_easy_getinfo(t->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            t->progress_->expected.store(static_cast<int64_t>(length), std::memory_order_relaxed);
        return n;
    }

    static size_t OnUpload(char* buffer, size_t size, size_t count, void* user) {
        auto* t = static_cast<WebTransfer*>(user);
        const size_t n = std::min(size * count, t->body_.size() - t->bodySent_);
        std::memcpy(buffer, t->body_.data() + t->bodySent_, n);
        t->bodySent_ += n;
        return n;
    }

    Requests& requests_;  // outlives the curl worker that runs the transfer
    const uint64_t id_;
    const WebMethod method_;
    const std::string url_;
    const std::string body_;
    size_t bodySent_ = 0;  // chunked uploads read the body through a callback
    const std::string contentType_;
    const std::vector<std::pair<std::string, std::string>> headers_;
    const bool chunked_;
    const int timeoutSeconds_;
    const int connectTimeoutSeconds_;
    const size_t maxBodyBytes_;
    const std::shared_ptr<detail::WebProgress> progress_;
    const std::string caFile_;
    CURL* easy_ = nullptr;  // the worker's handle of this transfer, set in Configure
    bool bodyTooLarge_ = false;

    CurlHeaderList headerList_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    CurlHeaderReader reader_;  // of the latest response: redirects and interim responses replace it
    WebResponse response_;
};

}  // namespace

struct WebRequestWorker::Impl {
    Impl()
        : curl("WebRequests", [this](std::function<void()> completion) { Queue(std::move(completion)); }) {}

    // Any thread: the completion waits for the next DeliverFinished.
    void Queue(std::function<void()> completion) {
        if (!completion) return;
        {
            std::lock_guard lock(mutex);
            finished.push_back(std::move(completion));
        }
        finishedChanged.notify_all();
    }

    Requests requests;  // main thread only

    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::deque<std::function<void()>> finished;  // guarded by mutex; in the order the requests ended

    // Declared last, so destroyed first: its thread is stopped and joined before what it hands over to goes.
    CurlWorker curl;
};

WebRequestWorker::WebRequestWorker() : impl_(std::make_unique<Impl>()) {
    if (!impl_->curl.Running())
        Log::Error("WebRequest: the web worker could not be made; every request will fail");
}

WebRequestWorker::~WebRequestWorker() {
    // A task awaiting a request that never ends keeps itself alive: its frame holds the request, whose state
    // holds the frame's waker. Dropping the wakers destroys the frames (and the tasks awaiting them), as a
    // cleared queue would; completions are delivered on the main thread only, so none comes in between.
    std::vector<std::function<void()>> waiters = impl_->requests.TakeTaskWaiters();
    waiters.clear();
}

void WebRequestWorker::Start(const std::shared_ptr<detail::WebRequestState>& state) {
    Impl& impl = *impl_;
    const uint64_t id = impl.requests.Add(state);
    const std::string scheme = SchemeOf(state->url);
    if (!impl.curl.Running()) {
        impl.Queue(impl.requests.CompletionOf(id, Refusal("Web requests are unavailable")));
        return;
    }
    if (scheme != "http" && scheme != "https" && scheme != "file") {
        impl.Queue(impl.requests.CompletionOf(
            id, Refusal("Unsupported URL: only http, https and file URLs are fetched")));
        return;
    }
    if (scheme == "file" && state->method == WebMethod::Post) {
        impl.Queue(impl.requests.CompletionOf(id, Refusal("A file URL cannot take a POST")));
        return;
    }
    impl.requests.SetTransfer(id, impl.curl.Add(std::make_unique<WebTransfer>(impl.requests, id, *state)));
}

void WebRequestWorker::Cancel(detail::WebRequestState& state) {
    CurlWorker::TransferId transfer = 0;
    if (!impl_->requests.Remove(state.transferId, &transfer)) return;
    impl_->curl.Cancel(transfer);
    state.transferId = 0;
}

void WebRequestWorker::DeliverFinished() {
    Impl& impl = *impl_;
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(impl.mutex);
        batch.swap(impl.finished);
    }
    for (auto& completion : batch) completion();
}

bool WebRequestWorker::WaitForFinished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->finishedChanged.wait_for(lock, timeout, [&] { return !impl_->finished.empty(); });
}

size_t WebRequestWorker::PendingCount() const {
    return impl_->requests.Count();
}

}  // namespace engine
