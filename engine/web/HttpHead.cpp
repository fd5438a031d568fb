/*
 * Runs one HEAD request as a transfer on the curl worker. Configure sets up the handle, OnHeader
 * feeds the header lines to the reader while curl runs, and Finish or Refuse turns the end into a
 * completion. Both move the caller's callback out of the object, so just one of them may be
 * called, once.
 */
#include "engine/web/HttpHead.h"

#include <utility>

#include "engine/web/HttpSettings.h"

namespace engine {

HttpHead::HttpHead(std::string url, long timeoutMs, std::function<void(Result)> done)
    : url_(std::move(url)), timeoutMs_(timeoutMs), caFile_(HttpSettings::CaFile()), done_(std::move(done)) {}

bool HttpHead::Configure(CURL* e) {
    CurlTransport transport;
    transport.followRedirects = true;
    transport.caFile = caFile_;
    transport.totalTimeoutMs = timeoutMs_;
    transport.useProxy = false;
    bool ok = SetTransportOptions(e, url_, transport);
    // One refused option makes ok false for good: the later options are still tried, but Configure
    // returns false.
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_));
    set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void*>(this)));
    ok = ok && headerList_.AppendLine("Expect:");
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_.Get()));
    return ok;
}

std::function<void()> HttpHead::Finish(CURL*, CURLcode code) {
    Result result;
    // A 404 counts as answered too. Only a failure of curl itself takes the other branch, where
    // curl's general text is used if the error buffer stayed empty.
    if (code == CURLE_OK) {
        result.answered = true;
        result.answer = reader_.TakeAnswer();
    } else {
        result.error = errorBuffer_[0] != '\0' ? std::string(errorBuffer_) : curl_easy_strerror(code);
    }
    return [done = std::move(done_), result = std::move(result)]() mutable {
        if (done) done(std::move(result));
    };
}

std::function<void()> HttpHead::Refuse(Refusal refusal) {
    Result result;
    result.error = refusal == Refusal::SetUp ? "The HTTP request could not be set up"
                                             : "The HTTP request could not be started";
    return [done = std::move(done_), result = std::move(result)]() mutable {
        if (done) done(std::move(result));
    };
}

size_t HttpHead::OnHeader(char* data, size_t size, size_t count, void* user) {
    static_cast<HttpHead*>(user)->reader_.Take(std::string_view(data, size * count));
    return size * count;
}

}  // namespace engine
