#include "engine/web/WebRequestWorker.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <pthread.h>

#include "engine/core/Log.h"
#include "engine/web/Curl.h"
#include "engine/web/HttpSettings.h"
#include "engine/web/detail/WebRequestState.h"

namespace engine {

namespace {

constexpr int kIdlePollMs = 1000;  // curl shortens it while its own timers run

// What the worker thread needs of a request: copies, so it never touches the main thread's state.
struct Transfer {
    uint64_t id = 0;
    WebMethod method = WebMethod::Get;
    std::string url;
    std::string body;
    size_t bodySent = 0;  // chunked uploads read the body through a callback
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    bool chunked = false;
    int timeoutSeconds = 0;
    int connectTimeoutSeconds = 0;
    std::string caFile;

    CURL* easy = nullptr;
    engine::CurlHeaderList headerList;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string statusLine;  // of the latest response: redirects and interim responses replace it
    WebResponse response;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
    }
};

struct Command {
    uint64_t id = 0;
    std::unique_ptr<Transfer> transfer;  // null: cancel id
};

struct Finished {
    uint64_t id = 0;
    WebResponse response;
};

// The URL's scheme in lower case; empty when it has none.
std::string SchemeOf(std::string_view url) {
    const auto end = url.find("://");
    if (end == std::string_view::npos || end == 0) return {};
    std::string scheme(url.substr(0, end));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line = TrimHttpSpace(std::string_view(data, length));
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        // A new response (after a redirect or an interim 1xx): only the final one's headers count.
        transfer->statusLine.assign(line);
        transfer->response.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        transfer->response.headers.emplace_back(std::string(TrimHttpSpace(line.substr(0, colon))),
                                                std::string(TrimHttpSpace(line.substr(colon + 1))));
    }
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->response.body.append(data, size * count);
    return size * count;
}

size_t OnUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t room = size * count;
    const size_t left = transfer->body.size() - transfer->bodySent;
    const size_t n = std::min(room, left);
    std::memcpy(buffer, transfer->body.data() + transfer->bodySent, n);
    transfer->bodySent += n;
    return n;
}

// Sets every option of the transfer on its easy handle; false when curl refused one.
bool Configure(Transfer& t) {
    CURL* e = t.easy;
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PRIVATE, static_cast<void*>(&t)));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer));
    // file: URLs are the engine's to read; redirects still go to http and https only.
    CurlTransport transport;
    transport.protocols = "http,https,file";
    transport.followRedirects = true;
    transport.caFile = t.caFile;
    transport.connectTimeoutMs = static_cast<long>(t.connectTimeoutSeconds) * 1000L;
    transport.totalTimeoutMs = static_cast<long>(t.timeoutSeconds) * 1000L;
    ok = ok && SetTransportOptions(e, transport);
    // Chunked transfer coding exists in HTTP/1.1 only.
    set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void*>(&t)));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(&t)));

    bool hasContentType = false;
    ok = ok && t.headerList.AppendAll(t.headers, &hasContentType);
    switch (t.method) {
        case WebMethod::Get:
            set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
            break;
        case WebMethod::Head:
            set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
            break;
        case WebMethod::Post:
            set(curl_easy_setopt(e, CURLOPT_POST, 1L));
            if (t.chunked) {
                set(curl_easy_setopt(e, CURLOPT_READFUNCTION, &OnUpload));
                set(curl_easy_setopt(e, CURLOPT_READDATA, static_cast<void*>(&t)));
                ok = ok && t.headerList.AppendLine("Transfer-Encoding: chunked");
            } else {
                set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data()));
                set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size())));
            }
            if (!hasContentType) {
                ok = ok &&
                     t.headerList.AppendLine("Content-Type: " + (t.contentType.empty()
                                                                     ? std::string("application/octet-stream")
                                                                     : t.contentType));
            }
            break;
    }
    // No "Expect: 100-continue" round trip before a body: many small servers never answer it.
    ok = ok && t.headerList.AppendLine("Expect:");
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList.Get()));
    return ok;
}

WebResponse Refusal(std::string error) {
    WebResponse response;
    response.result = WebResult::ConnectionError;
    response.error = std::move(error);
    return response;
}

}  // namespace

struct WebRequestWorker::Impl {
    // Main thread only.
    std::unordered_map<uint64_t, std::weak_ptr<detail::WebRequestState>> pending;
    uint64_t nextId = 1;

    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::vector<Command> commands;  // guarded by mutex
    std::deque<Finished> finished;  // guarded by mutex
    bool stopping = false;          // guarded by mutex

    // Worker thread only, once started (and the destructor after the join).
    CURLM* multi = nullptr;
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> running;

    std::thread thread;

    void Post(Command command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        curl_multi_wakeup(multi);
    }

    void Finish(uint64_t id, WebResponse response) {
        {
            std::lock_guard lock(mutex);
            finished.push_back(Finished{id, std::move(response)});
        }
        finishedChanged.notify_all();
    }

    void Run() {
        pthread_setname_np(pthread_self(), "WebRequests");
        for (;;) {
            std::vector<Command> batch;
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                batch.swap(commands);
            }
            for (Command& command : batch) {
                if (command.transfer) {
                    Begin(std::move(command.transfer));
                } else {
                    Drop(command.id);
                }
            }
            int active = 0;
            curl_multi_perform(multi, &active);
            Collect();
            curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
        }
    }

    void Begin(std::unique_ptr<Transfer> transfer) {
        const uint64_t id = transfer->id;
        transfer->easy = curl_easy_init();
        if (transfer->easy == nullptr || !Configure(*transfer)) {
            Finish(id, Refusal("The web request could not be set up"));
            return;
        }
        if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
            Finish(id, Refusal("The web request could not be started"));
            return;
        }
        running.emplace(id, std::move(transfer));
    }

    void Drop(uint64_t id) {
        const auto it = running.find(id);
        if (it == running.end()) return;
        curl_multi_remove_handle(multi, it->second->easy);
        running.erase(it);
    }

    void Collect() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* user = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
            auto* transfer = static_cast<Transfer*>(user);
            const uint64_t id = transfer->id;
            WebResponse response = Outcome(*transfer, message->data.result);
            curl_multi_remove_handle(multi, message->easy_handle);
            running.erase(id);  // message is not read after this
            Finish(id, std::move(response));
        }
    }

    static WebResponse Outcome(Transfer& transfer, CURLcode code) {
        WebResponse response = std::move(transfer.response);
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        response.code = status;
        if (code != CURLE_OK) {
            response.result = WebResult::ConnectionError;
            response.error = transfer.errorBuffer[0] != '\0' ? std::string(transfer.errorBuffer)
                                                             : std::string(curl_easy_strerror(code));
        } else if (status >= 400) {
            response.result = WebResult::ProtocolError;
            response.error =
                transfer.statusLine.empty() ? "HTTP error " + std::to_string(status) : transfer.statusLine;
        } else {
            response.result = WebResult::Success;
        }
        return response;
    }
};

WebRequestWorker::WebRequestWorker() : impl_(std::make_unique<Impl>()) {
    InitCurlOnce();
    impl_->multi = curl_multi_init();
    if (impl_->multi == nullptr) {
        Log::Error("WebRequest: the web worker could not be made; every request will fail");
        return;
    }
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

WebRequestWorker::~WebRequestWorker() {
    if (impl_->thread.joinable()) {
        {
            std::lock_guard lock(impl_->mutex);
            impl_->stopping = true;
        }
        curl_multi_wakeup(impl_->multi);
        impl_->thread.join();
    }
    // The thread is gone: its transfers are the destructor's now.
    for (auto& [id, transfer] : impl_->running) curl_multi_remove_handle(impl_->multi, transfer->easy);
    impl_->running.clear();
    impl_->commands.clear();
    if (impl_->multi != nullptr) curl_multi_cleanup(impl_->multi);
}

void WebRequestWorker::Start(const std::shared_ptr<detail::WebRequestState>& state) {
    Impl& impl = *impl_;
    const uint64_t id = impl.nextId++;
    state->transferId = id;
    impl.pending.emplace(id, state);

    const std::string scheme = SchemeOf(state->url);
    if (impl.multi == nullptr) {
        impl.Finish(id, Refusal("Web requests are unavailable"));
        return;
    }
    if (scheme != "http" && scheme != "https" && scheme != "file") {
        impl.Finish(id, Refusal("Unsupported URL: only http, https and file URLs are fetched"));
        return;
    }
    if (scheme == "file" && state->method == WebMethod::Post) {
        impl.Finish(id, Refusal("A file URL cannot take a POST"));
        return;
    }

    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->method = state->method;
    transfer->url = state->url;
    transfer->body = std::move(state->body);  // sent once; the request keeps no copy
    transfer->contentType = state->contentType;
    transfer->headers = state->headers;
    transfer->chunked = state->chunked;
    transfer->timeoutSeconds = state->timeoutSeconds;
    transfer->connectTimeoutSeconds = state->connectTimeoutSeconds;
    transfer->caFile = HttpSettings::CaFile();
    impl.Post(Command{id, std::move(transfer)});
}

void WebRequestWorker::Cancel(detail::WebRequestState& state) {
    Impl& impl = *impl_;
    if (impl.pending.erase(state.transferId) == 0) return;
    if (impl.multi != nullptr) impl.Post(Command{state.transferId, nullptr});
    state.transferId = 0;
}

void WebRequestWorker::DeliverFinished() {
    Impl& impl = *impl_;
    std::deque<Finished> batch;
    {
        std::lock_guard lock(impl.mutex);
        batch.swap(impl.finished);
    }
    for (Finished& item : batch) {
        const auto it = impl.pending.find(item.id);
        if (it == impl.pending.end()) continue;  // cancelled
        std::shared_ptr<detail::WebRequestState> state = it->second.lock();
        impl.pending.erase(it);
        if (!state || state->done) continue;
        state->response = std::move(item.response);
        state->done = true;
        state->transferId = 0;
        auto onComplete = std::move(state->onComplete);
        state->onComplete = nullptr;
        if (!onComplete) continue;
        try {
            onComplete(state->response);
        } catch (const std::exception& e) {
            Log::Exception(std::string("Exception in web request completion: ") + e.what());
        } catch (...) {
            Log::Exception("Exception in web request completion: unknown exception");
        }
    }
}

bool WebRequestWorker::WaitForFinished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->finishedChanged.wait_for(lock, timeout, [&] { return !impl_->finished.empty(); });
}

size_t WebRequestWorker::PendingCount() const {
    return impl_->pending.size();
}

}  // namespace engine
