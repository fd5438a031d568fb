/*
 * Turns each SendRequest call into a self-contained transfer, runs it on a libcurl worker and
 * delivers its result as a closure queued for the main thread. SendRequest copies the arguments
 * and current settings into a PackageTransfer; Configure sets up the curl handle, OnHeader and
 * OnBody collect the response, and Finish or Refuse condenses it into one callback invocation.
 * Impl::HandOver queues that closure and then counts it, which is what CompletedCount and
 * WaitForCompleted observe. The counter is shared between threads and guarded by Impl's mutex.
 */
#include "net/http/HttpPackageHelper.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "engine/core/Log.h"
#include "engine/web/Curl.h"
#include "engine/web/CurlWorker.h"
#include "engine/web/HttpSettings.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/root/Stagework.h"
#include "net/detail/PeerInput.h"
#include "net/http/HttpPackageSettings.h"
#include "net/log/detail/PercentCoding.h"

namespace QV::Http {

namespace {

using engine::EqualsIgnoreCase;
using engine::TrimHttpSpace;
using QVFramework::HTTPMethods;
using Callback = QVFramework::QVUtility::IHttpHelper::Callback;

// "HTTP/1.1 404 Not Found" -> "Not Found"; empty when the line has no message (HTTP/2 has none).
std::string StatusMessage(std::string_view statusLine) {
    // The message starts after the second space: in "HTTP/1.1 404 Not Found" the spaces are at 8
    // and 12, so the text from 13 on is kept. "HTTP/2 404" has no second space and yields an empty
    // string.
    const auto first = statusLine.find(' ');
    if (first == std::string_view::npos) return {};
    const auto second = statusLine.find(' ', first + 1);
    if (second == std::string_view::npos) return {};
    return std::string(TrimHttpSpace(statusLine.substr(second + 1)));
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
    // Reached only by a value outside the cases above, such as one cast from an integer.
    return "GET";
}

// One entry per name, compared without case: the later entry (in the map's order) replaces the earlier.
std::vector<std::pair<std::string, std::string>> MergeHeaders(
    const QVFramework::QVUtility::IHttpHelper::Header& header) {
    // Keeps the order of first appearance. If the map yields "Accept: a" and then "accept: b", the
    // result is one entry, "accept: b", in the first one's place: the later spelling wins along
    // with the value.
    std::vector<std::pair<std::string, std::string>> merged;
    for (const auto& line : header) {
        const std::string& name = line.first;  // a plain reference: lambdas may not capture a binding
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const auto& entry) { return EqualsIgnoreCase(entry.first, name); });
        if (it != merged.end()) {
            *it = line;
        } else {
            merged.push_back(line);
        }
    }
    return merged;
}

// What the callback is called with, on the main thread; empty when there is no callback.
std::function<void()> Outcome(Callback callback, int code, std::string text, std::string error) {
    // The strings are moved into the closure because it runs after the transfer that produced them
    // may be gone.
    if (!callback) return {};
    return [callback = std::move(callback), code, text = std::move(text), error = std::move(error)] {
        callback(code, text, error);
    };
}

// One request, copied so it shares nothing with the caller.
class PackageTransfer final : public engine::CurlTransfer {
  public:
    HTTPMethods method = HTTPMethods::Get;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Kept apart from body.empty(), because a url-encoded request with no data still sends a form
    // body, of length zero.
    bool hasBody = false;
    bool formBody = false;
    engine::CurlTransport transport;
    // Moved out by Finish or Refuse, so a transfer can deliver its outcome once.
    Callback callback;

    // The first failure leaves ok false for good: later setopt calls still run, but the header
    // appends are skipped. Curl keeps plain pointers to this object, its body and its header list,
    // so the transfer must stay alive and unmoved until the request ends.
    bool Configure(CURL* e) override {
        bool ok = true;
        auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
        ok = ok && engine::SetTransportOptions(e, url, transport);
        set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
        set(curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void*>(this)));
        set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody));
        set(curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(this)));

        switch (method) {
            case HTTPMethods::Get:
                set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
                break;
            case HTTPMethods::Head:
                set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
                break;
            case HTTPMethods::Post:
                set(curl_easy_setopt(e, CURLOPT_POST, 1L));
                break;
            // CUSTOMREQUEST replaces only the method word. A body set below still travels as
            // curl's POST data, so Put with data goes out as PUT carrying that body.
            default:
                set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, MethodName(method)));
                break;
        }
        // CURLOPT_POSTFIELDS does not copy, so body must not change while the request runs. The
        // explicit size keeps zero bytes inside the data, where curl would otherwise stop at the
        // first one.
        if (hasBody) {
            set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data()));
            set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
        }
        bool hasContentType = false;
        ok = ok && headerList_.AppendAll(headers, &hasContentType);
        // A Content-Type given by the caller wins. Otherwise a form is labelled as one, and for
        // other bodies the name with nothing after the colon makes curl leave the header out.
        if (!hasContentType && hasBody) {
            // curl would call any body a form; only the url-encoded one is.
            ok = ok && headerList_.AppendLine(formBody ? "Content-Type: application/x-www-form-urlencoded"
                                                       : "Content-Type:");
        }
        // No "Expect: 100-continue" round trip before a body: many small servers never answer it.
        ok = ok && headerList_.AppendLine("Expect:");
        set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_.Get()));
        return ok;
    }

    std::function<void()> Finish(CURL* easy, CURLcode result) override {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // The curl result is checked before the status: a 200 whose body broke off or timed out
        // counts as no response, and the part already received is dropped.
        if (result != CURLE_OK || status <= 0) {
            return Outcome(std::move(callback), -1, {}, HttpPackageHelper::kUnknownError);
        }
        // Success is reported as code 0, not as the HTTP status, so a callback cannot tell 200
        // from 204 or 304.
        if ((status >= 200 && status <= 299) || status == 304) {
            return Outcome(std::move(callback), 0, std::move(responseBody_), {});
        }
        // This text comes from the server, so it passes through PeerText before it reaches the
        // callback. If nothing is left, as with an HTTP/2 status line, kUnknownError takes its
        // place.
        std::string message = QV::WNet::detail::PeerText(StatusMessage(statusLine_));
        return Outcome(std::move(callback), static_cast<int>(status), {},
                       message.empty() ? HttpPackageHelper::kUnknownError : std::move(message));
    }

    // The reason is ignored: a callback sees the same outcome for a refused request as for one
    // without a response.
    std::function<void()> Refuse(Refusal) override {
        return Outcome(std::move(callback), -1, {}, HttpPackageHelper::kUnknownError);
    }

  private:
    // Curl calls this for each header line, the status line included, with data that is not
    // zero-terminated. Returning anything but the full byte count would make curl abort the
    // transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<PackageTransfer*>(user);
        const std::string_view line = TrimHttpSpace(std::string_view(data, size * count));
        if (line.starts_with("HTTP/")) t->statusLine_.assign(line);
        return size * count;
    }

    // The body arrives in pieces of varying size, so each is appended as raw bytes. As in
    // OnHeader, a smaller return value would end the transfer.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        static_cast<PackageTransfer*>(user)->responseBody_.append(data, size * count);
        return size * count;
    }

    // A member rather than a local of Configure, because curl reads the list after Configure has
    // returned.
    engine::CurlHeaderList headerList_;
    std::string statusLine_;  // of the latest response: redirects and interim responses replace it
    std::string responseBody_;
};

// What SendRequest returns to its caller; id stays 0 when the worker was not running and nothing
// was queued.
struct RequestToken {
    uint64_t id = 0;
};

}  // namespace

struct HttpPackageHelper::Impl {
    // The worker's lambda captures this, so an Impl must not move; HttpPackageHelper holds it by
    // unique_ptr.
    explicit Impl(QVFramework::EngineThreadModule& module)
        : threadModule(module),
          curl("HttpPackage", [this](std::function<void()> outcome) { HandOver(std::move(outcome)); }) {}

    // Any thread. From the curl worker the queue always defers to the main thread's next drain.
    void HandOver(std::function<void()> outcome) {
        // Queued before it is counted, so a waiter that sees the new count can rely on the outcome
        // being in the queue. The mutex is not held here, so code run by this call may use
        // CompletedCount without deadlock.
        threadModule.RunOnMainThread(std::move(outcome));  // an empty one (no callback) is dropped
        {
            std::lock_guard lock(mutex);
            ++completed;
        }
        completedChanged.notify_all();
    }

    QVFramework::EngineThreadModule& threadModule;

    mutable std::mutex mutex;
    mutable std::condition_variable completedChanged;
    uint64_t completed = 0;  // guarded by mutex

    // Declared last, so destroyed first: its thread is stopped and joined before what it hands over to goes.
    engine::CurlWorker curl;
};

HttpPackageHelper::HttpPackageHelper(QVFramework::EngineThreadModule& threadModule)
    : impl_(std::make_unique<Impl>(threadModule)) {
    // A missing worker does not make construction fail; SendRequest tests for it again and refuses
    // each request through the usual callback path.
    if (!impl_->curl.Running()) {
        engine::Log::Error("[HttpPackageHelper] the HTTP worker could not be made; every request will fail");
    }
}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares it.
HttpPackageHelper::~HttpPackageHelper() = default;

std::shared_ptr<HttpPackageHelper> HttpPackageHelper::Initialize() {
    auto helper = std::make_shared<HttpPackageHelper>(QVFramework::Stagework::Instance()->ThreadModule());
    QVFramework::QVUtility::Http::SetHttpHelper(helper);
    return helper;
}

HttpPackageHelper::Request HttpPackageHelper::SendRequest(HTTPMethods method, const std::string& url,
                                                          std::optional<Header> header,
                                                          const std::string& data, Callback callback,
                                                          bool urlEncoded) {
    auto transfer = std::make_unique<PackageTransfer>();
    transfer->method = method;
    transfer->url = url;
    if (header) transfer->headers = MergeHeaders(*header);
    // Encoding keeps data a single form field: "a&b" becomes "data=a%26b", where a bare & would
    // start a second field.
    if (urlEncoded) {
        transfer->hasBody = true;
        transfer->formBody = true;
        if (!data.empty()) transfer->body = "data=" + QV::Log::detail::PercentEncode(data);
    } else if (!data.empty()) {
        transfer->hasBody = true;
        transfer->body = data;
    }
    // Read once per request, so a later change of the settings affects new requests but not those
    // already queued.
    const HttpPackageSettings settings = HttpPackageSettings::Current();
    transfer->transport.followRedirects = true;
    transfer->transport.caFile = engine::HttpSettings::CaFile();
    // Seconds become milliseconds, 15 giving 15000. The largest value Load accepts, 3600, gives
    // 3600000, which fits even a 32-bit long.
    transfer->transport.connectTimeoutMs = static_cast<long>(settings.connectTimeoutSeconds) * 1000L;
    transfer->transport.totalTimeoutMs = static_cast<long>(settings.totalTimeoutSeconds) * 1000L;
    transfer->callback = std::move(callback);

    auto token = std::make_shared<RequestToken>();
    // The refusal takes the same route as a finished request, so the callback is still delivered
    // and the count still rises.
    if (!impl_->curl.Running()) {
        impl_->HandOver(transfer->Refuse(engine::CurlTransfer::Refusal::Start));
        return token;
    }
    // Everything must be set on the transfer before this line, which gives it up to the worker.
    token->id = impl_->curl.Add(std::move(transfer));
    return token;
}

// Counts from construction and includes refused requests and those without a callback.
uint64_t HttpPackageHelper::CompletedCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->completed;
}

// The count is a running total, not a number of new outcomes: after reading 4 and sending two
// requests, wait for 6. A total already reached returns at once. True means the outcomes were
// queued, not that their callbacks have run.
bool HttpPackageHelper::WaitForCompleted(uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->completedChanged.wait_for(lock, timeout, [&] { return impl_->completed >= count; });
}

}  // namespace QV::Http
