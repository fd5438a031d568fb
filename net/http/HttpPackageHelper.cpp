#include "net/http/HttpPackageHelper.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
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
#include "frame/root/EngineThreadModule.h"
#include "frame/root/Stagework.h"
#include "net/http/HttpPackageSettings.h"
#include "net/log/detail/PercentCoding.h"

namespace QV::Http {

namespace {

using engine::EqualsIgnoreCase;
using engine::InitCurlOnce;
using engine::TrimHttpSpace;
using QVFramework::HTTPMethods;

constexpr int kIdlePollMs = 1000;  // curl shortens it while its own timers run

// What the worker needs of one request, copied so it shares nothing with the caller.
struct Transfer {
    uint64_t id = 0;
    HTTPMethods method = HTTPMethods::Get;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool hasBody = false;
    bool formBody = false;
    std::string caFile;
    int connectTimeoutSeconds = 0;
    int totalTimeoutSeconds = 0;
    QVFramework::QVUtility::IHttpHelper::Callback callback;

    CURL* easy = nullptr;
    engine::CurlHeaderList headerList;
    std::string statusLine;  // of the latest response: redirects and interim responses replace it
    std::string responseBody;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
    }
};

// "HTTP/1.1 404 Not Found" -> "Not Found"; empty when the line has no message (HTTP/2 has none).
std::string StatusMessage(std::string_view statusLine) {
    const auto first = statusLine.find(' ');
    if (first == std::string_view::npos) return {};
    const auto second = statusLine.find(' ', first + 1);
    if (second == std::string_view::npos) return {};
    return std::string(TrimHttpSpace(statusLine.substr(second + 1)));
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line = TrimHttpSpace(std::string_view(data, size * count));
    if (line.starts_with("HTTP/")) transfer->statusLine.assign(line);
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->responseBody.append(data, size * count);
    return size * count;
}

const char* MethodName(HTTPMethods method) {
    switch (method) {
        case HTTPMethods::Get:
            return "GET";
        case HTTPMethods::Head:
            return "HEAD";
        case HTTPMethods::Post:
            return "POST";
        case HTTPMethods::Put:
            return "PUT";
        case HTTPMethods::Delete:
            return "DELETE";
        case HTTPMethods::Patch:
            return "PATCH";
        case HTTPMethods::Merge:
            return "MERGE";
        case HTTPMethods::Options:
            return "OPTIONS";
    }
    return "GET";
}

// Sets every option of the transfer on its easy handle; false when curl refused one.
bool Configure(Transfer& t) {
    CURL* e = t.easy;
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PRIVATE, static_cast<void*>(&t)));
    engine::CurlTransport transport;
    transport.followRedirects = true;
    transport.caFile = t.caFile;
    transport.connectTimeoutMs = static_cast<long>(t.connectTimeoutSeconds) * 1000L;
    transport.totalTimeoutMs = static_cast<long>(t.totalTimeoutSeconds) * 1000L;
    ok = ok && engine::SetTransportOptions(e, transport);
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void*>(&t)));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(&t)));

    switch (t.method) {
        case HTTPMethods::Get:
            set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
            break;
        case HTTPMethods::Head:
            set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
            break;
        case HTTPMethods::Post:
            set(curl_easy_setopt(e, CURLOPT_POST, 1L));
            break;
        default:
            set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, MethodName(t.method)));
            break;
    }
    if (t.hasBody) {
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data()));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size())));
    }
    bool hasContentType = false;
    ok = ok && t.headerList.AppendAll(t.headers, &hasContentType);
    if (!hasContentType && t.hasBody) {
        // curl would call any body a form; only the url-encoded one is.
        ok = ok && t.headerList.AppendLine(t.formBody ? "Content-Type: application/x-www-form-urlencoded"
                                                      : "Content-Type:");
    }
    // No "Expect: 100-continue" round trip before a body: many small servers never answer it.
    ok = ok && t.headerList.AppendLine("Expect:");
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList.Get()));
    return ok;
}

// One entry per name, compared without case: the later entry (in the map's order) replaces the earlier.
std::vector<std::pair<std::string, std::string>> MergeHeaders(
    const QVFramework::QVUtility::IHttpHelper::Header& header) {
    std::vector<std::pair<std::string, std::string>> merged;
    for (const auto& [name, value] : header) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const auto& entry) { return EqualsIgnoreCase(entry.first, name); });
        if (it != merged.end()) {
            *it = {name, value};
        } else {
            merged.emplace_back(name, value);
        }
    }
    return merged;
}

struct RequestToken {
    uint64_t id = 0;
};

}  // namespace

struct HttpPackageHelper::Impl {
    QVFramework::EngineThreadModule& threadModule;

    mutable std::mutex mutex;
    mutable std::condition_variable completedChanged;
    std::vector<std::unique_ptr<Transfer>> commands;  // guarded by mutex
    bool stopping = false;                            // guarded by mutex
    uint64_t completed = 0;                           // guarded by mutex
    std::atomic<uint64_t> nextId{1};

    // Worker thread only.
    CURLM* multi = nullptr;
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> running;
    std::thread thread;

    explicit Impl(QVFramework::EngineThreadModule& module) : threadModule(module) {}

    void Run() {
        pthread_setname_np(pthread_self(), "HttpPackage");
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> batch;
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                batch.swap(commands);
            }
            for (auto& transfer : batch) Begin(std::move(transfer));
            int active = 0;
            curl_multi_perform(multi, &active);
            Collect();
            curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
        }
    }

    void Begin(std::unique_ptr<Transfer> transfer) {
        transfer->easy = curl_easy_init();
        if (transfer->easy == nullptr || !Configure(*transfer) ||
            curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
            Deliver(*transfer, -1, {}, kUnknownError);
            return;
        }
        const uint64_t id = transfer->id;
        running.emplace(id, std::move(transfer));
    }

    void Collect() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* user = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
            auto* transfer = static_cast<Transfer*>(user);
            const CURLcode result = message->data.result;
            long status = 0;
            curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
            curl_multi_remove_handle(multi, message->easy_handle);
            if (result != CURLE_OK || status <= 0) {
                Deliver(*transfer, -1, {}, kUnknownError);
            } else if ((status >= 200 && status <= 299) || status == 304) {
                Deliver(*transfer, 0, std::move(transfer->responseBody), {});
            } else {
                std::string message = StatusMessage(transfer->statusLine);
                Deliver(*transfer, static_cast<int>(status), {}, message.empty() ? kUnknownError : message);
            }
            running.erase(transfer->id);  // message and transfer are not read after this
        }
    }

    void Deliver(Transfer& transfer, int code, std::string text, std::string error) {
        if (transfer.callback) {
            // From this worker the queue always defers to the main thread's next drain.
            threadModule.RunOnMainThread([callback = std::move(transfer.callback), code,
                                          text = std::move(text),
                                          error = std::move(error)] { callback(code, text, error); });
        }
        {
            std::lock_guard lock(mutex);
            ++completed;
        }
        completedChanged.notify_all();
    }
};

HttpPackageHelper::HttpPackageHelper(QVFramework::EngineThreadModule& threadModule)
    : impl_(std::make_unique<Impl>(threadModule)) {
    InitCurlOnce();
    impl_->multi = curl_multi_init();
    if (impl_->multi == nullptr) {
        engine::Log::Error("[HttpPackageHelper] the HTTP worker could not be made; every request will fail");
        return;
    }
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

HttpPackageHelper::~HttpPackageHelper() {
    if (impl_->thread.joinable()) {
        {
            std::lock_guard lock(impl_->mutex);
            impl_->stopping = true;
        }
        curl_multi_wakeup(impl_->multi);
        impl_->thread.join();
    }
    for (auto& [id, transfer] : impl_->running) curl_multi_remove_handle(impl_->multi, transfer->easy);
    impl_->running.clear();
    impl_->commands.clear();
    if (impl_->multi != nullptr) curl_multi_cleanup(impl_->multi);
}

std::shared_ptr<HttpPackageHelper> HttpPackageHelper::Initialize() {
    auto helper = std::make_shared<HttpPackageHelper>(QVFramework::Stagework::Instance()->ThreadModule());
    QVFramework::QVUtility::Http::SetHttpHelper(helper);
    return helper;
}

HttpPackageHelper::Request HttpPackageHelper::SendRequest(HTTPMethods method, const std::string& url,
                                                          std::optional<Header> header,
                                                          const std::string& data, Callback callback,
                                                          bool urlEncoded) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = impl_->nextId.fetch_add(1, std::memory_order_relaxed);
    transfer->method = method;
    transfer->url = url;
    if (header) transfer->headers = MergeHeaders(*header);
    if (urlEncoded) {
        transfer->hasBody = true;
        transfer->formBody = true;
        if (!data.empty()) transfer->body = "data=" + QV::Log::detail::PercentEncode(data);
    } else if (!data.empty()) {
        transfer->hasBody = true;
        transfer->body = data;
    }
    const HttpPackageSettings settings = HttpPackageSettings::Current();
    transfer->connectTimeoutSeconds = settings.connectTimeoutSeconds;
    transfer->totalTimeoutSeconds = settings.totalTimeoutSeconds;
    transfer->caFile = engine::HttpSettings::CaFile();
    transfer->callback = std::move(callback);

    auto token = std::make_shared<RequestToken>();
    token->id = transfer->id;
    if (impl_->multi == nullptr) {
        impl_->Deliver(*transfer, -1, {}, kUnknownError);
        return token;
    }
    {
        std::lock_guard lock(impl_->mutex);
        impl_->commands.push_back(std::move(transfer));
    }
    curl_multi_wakeup(impl_->multi);
    return token;
}

uint64_t HttpPackageHelper::CompletedCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->completed;
}

bool HttpPackageHelper::WaitForCompleted(uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->completedChanged.wait_for(lock, timeout, [&] { return impl_->completed >= count; });
}

}  // namespace QV::Http
