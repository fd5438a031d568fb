/*
 * Finds out whether the document at a URL has changed by comparing HTTP entity tags.
 * CheckAgreementEtag reads the tag stored for the key and language, a pool thread sends it in a
 * HEAD request, and HandleResult, back on the main thread, stores the new tag and may raise the
 * show flag. The request and its result travel by value between the threads, and the pool thread
 * does not touch the preferences. The atomic count covers a check from its start until its result
 * is handled.
 */
#include "frame/presentation/UserAgreementUtility.h"

#include <atomic>
#include <memory>
#include <utility>

#include <curl/curl.h>

#include "engine/content/Prefs.h"
#include "engine/web/Curl.h"
#include "engine/web/HttpSettings.h"
#include "frame/log/QVLog.h"
#include "frame/root/Stagework.h"
#include "frame/root/ThreadedRunner.h"
#include "frame/util/QVUtility.h"

namespace QV {

namespace {

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kTimeoutMs = 30'000;

std::atomic<int> pendingChecks{0};

struct HeadResult {
    long status = 0;  // 0: no response
    std::string etag;
    bool sawEtag = false;
};

// curl passes one header line per call, not null-terminated, so the length must come from size *
// count. Returning any other number than that would make curl abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* result = static_cast<HeadResult*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    const size_t colon = line.find(':');
    // The status line and the closing blank line normally have no colon and are passed over; after
    // the first etag, later ones are ignored.
    if (colon == std::string_view::npos || result->sawEtag) return length;
    if (!engine::EqualsIgnoreCase(line.substr(0, colon), "etag")) return length;
    // Only the first colon splits the line, and the quotes are kept: ETag: "a:b" yields "a:b" with
    // its quotes, the form If-None-Match expects. The text is copied because curl's buffer is
    // valid only during this call.
    result->etag.assign(engine::TrimHttpSpace(line.substr(colon + 1)));
    result->sawEtag = true;
    return length;
}

// Claims all the data as consumed; without a write function curl would print it to standard
// output.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Pool thread. A HEAD without keep-alive; certificate and host checks stay on.
HeadResult SendHead(const std::string& url, const std::string& tag, const std::string& caFile) {
    HeadResult result;
    engine::CurlHeaderList headers;  // outlives the handle that points at it
    if (!headers.Append("If-None-Match", tag) || !headers.AppendLine("Connection: close")) return result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return result;
    CURL* e = curl.get();
    engine::CurlTransport transport;
    transport.caFile = caFile;
    transport.connectTimeoutMs = kConnectTimeoutMs;
    transport.totalTimeoutMs = kTimeoutMs;
    bool ok = engine::SetTransportOptions(e, url, transport);
    // One failed option leaves ok false for good, and the request is then not sent.
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    set(curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L));
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.Get()));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void*>(&result)));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Discard));
    // A fresh result drops any etag collected before the failure, so the status of 0 comes with no
    // tag.
    if (!ok || curl_easy_perform(e) != CURLE_OK) return HeadResult{};
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

// Main thread.
void HandleResult(const std::string& url, const std::string& localKey, bool setShowFlag,
                  const HeadResult& r) {
    // Comes before the early returns, so that every outcome ends the count for its check.
    --pendingChecks;
    // The server matched the tag that was sent, so the stored tag and the show flag stay as they
    // are.
    if (r.status == 304) {
        QVLog::Log("[agreement]" + url + " is not changed");
        return;
    }
    // Any other status, including 0 for no response, changes nothing, and the next check sends the
    // same stored tag.
    if (r.status != 200) return;
    QVLog::Log("[agreement]" + url + " " + localKey + " etag:" + r.etag);
    if (UserAgreementUtility::IsSafeTag(r.etag))
        engine::Prefs::SetString(localKey, r.etag);
    else
        QVLog::LogWarning("[agreement]" + url + " etag refused: it holds control characters");
    // SetNeedShowAgreement saves the preferences itself, and the tag set above with them; only the
    // other branch needs its own Save. The flag is raised even when the tag was refused.
    if (setShowFlag) {
        QVLog::Log("[agreement]open agreementUI next time");
        UserAgreementUtility::SetNeedShowAgreement(1);
    } else {
        engine::Prefs::Save();
    }
}

}  // namespace

// A carriage return or line feed in the tag would break the header line it is later sent in. The
// unsigned cast matters where char is signed: bytes from 0x80 up would be negative there and be
// refused as below 0x20. An empty tag passes.
bool UserAgreementUtility::IsSafeTag(std::string_view tag) {
    for (const char c : tag) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

void UserAgreementUtility::CheckAgreementEtag(const std::string& url, const std::string& urlKey,
                                              const std::string& languageCode, bool setShowFlag) {
    // For example, "privacy" and "en" give "privacy_en", so each language keeps its own tag.
    const std::string localKey = QVFramework::QVUtility::Format("{0}_{1}", urlKey, languageCode);
    std::string tag = engine::Prefs::GetString(localKey, "");
    // The stored value is tested again before it goes into a request header; a refused one counts
    // as no tag.
    if (!IsSafeTag(tag)) tag.clear();
    engine::InitCurlOnce();  // before any pool thread uses curl
    QVFramework::Stagework* root = QVFramework::Stagework::Instance();
    if (root == nullptr) return;
    QVFramework::EngineThreadModule* queue = &root->ThreadModule();
    // Raised after the last early return and before the job is queued, so each increment is paired
    // with a queued job and the decrement cannot come first.
    ++pendingChecks;
    // Owns its strings, because the job runs after the caller's references may have gone.
    struct Request {
        std::string url;
        std::string localKey;
        std::string tag;
        std::string caFile;
    };
    QVFramework::ThreadedRunner::RunShortLiving(
        [](Request& request, QVFramework::EngineThreadModule* module, bool showFlag) {
            HeadResult result = SendHead(request.url, request.tag, request.caFile);
            module->RunOnMainThread([request, showFlag, result = std::move(result)] {
                HandleResult(request.url, request.localKey, showFlag, result);
            });
        },
        Request{url, localKey, std::move(tag), engine::HttpSettings::CaFile()}, queue, setShowFlag);
}

void UserAgreementUtility::SetNeedShowAgreement(int flag) {
    engine::Prefs::SetInt(NeedShowAgreementKey, flag);
    engine::Prefs::Save();
}

int UserAgreementUtility::GetNeedShowAgreement() {
    // A flag that was never set reads as 0.
    return engine::Prefs::GetInt(NeedShowAgreementKey, 0);
}

int UserAgreementUtility::PendingChecks() {
    return pendingChecks.load();
}

}  // namespace QV
