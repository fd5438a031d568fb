/*
 * Forwards HTTP calls to one process-wide helper and stores a resolver beside it, both behind a
 * single mutex. The request forms differ only in how they fill the six arguments of
 * IHttpHelper::SendRequest. Each first takes its own reference through Helper() and returns null
 * if there is none, so in that case the callback is never passed on or called.
 */
#include "frame/util/QVUtilityHttp.h"

#include <mutex>

#include "engine/core/Log.h"
#include "frame/util/QVUtilityJson.h"

namespace QVFramework {

namespace {

std::mutex g_httpMutex;
std::shared_ptr<QVUtility::IHttpHelper> g_httpHelper;  // guarded by g_httpMutex
QVUtility::Http::DnsResolver g_dnsResolver;            // guarded by g_httpMutex

}  // namespace

void QVUtility::Http::SetHttpHelper(std::shared_ptr<IHttpHelper> helper) {
    std::lock_guard lock(g_httpMutex);
    g_httpHelper = std::move(helper);
}

void QVUtility::Http::SetDnsResolver(DnsResolver resolver) {
    std::lock_guard lock(g_httpMutex);
    g_dnsResolver = std::move(resolver);
}

QVUtility::Http::DnsResolver QVUtility::Http::GetDnsResolver() {
    std::lock_guard lock(g_httpMutex);
    return g_dnsResolver;
}

// The local copy shares ownership, so a request under way keeps its helper alive even if
// SetHttpHelper swaps in another one meanwhile. The inner scope ends the lock before logging, and
// callers run the helper unlocked, so a helper may call back into this class without deadlock.
std::shared_ptr<QVUtility::IHttpHelper> QVUtility::Http::Helper() {
    std::shared_ptr<IHttpHelper> helper;
    {
        std::lock_guard lock(g_httpMutex);
        helper = g_httpHelper;
    }
    if (!helper)
        engine::Log::Error("QVUtility.Http did not have valid HttpHelper, please call SetHttpHelper first");
    return helper;
}

QVUtility::Http::Request QVUtility::Http::SendRequest(HTTPMethods method, const std::string& url,
                                                      Callback callback) {
    auto helper = Helper();
    if (!helper) return nullptr;
    // Passes nullopt, meaning no header at all, whereas the Header overload passes a present map
    // even when it is empty.
    return helper->SendRequest(method, url, std::nullopt, std::string(), std::move(callback), false);
}

QVUtility::Http::Request QVUtility::Http::SendRequest(HTTPMethods method, const std::string& url,
                                                      Header header, Callback callback) {
    auto helper = Helper();
    if (!helper) return nullptr;
    return helper->SendRequest(method, url, std::move(header), std::string(), std::move(callback), false);
}

QVUtility::Http::Request QVUtility::Http::SendUrlEncodedRequest(HTTPMethods method, const std::string& url,
                                                                Header header, const std::string& data,
                                                                Callback callback) {
    auto helper = Helper();
    if (!helper) return nullptr;
    // The one form that sets urlEncoded; the headerJson overload also carries data but passes
    // false.
    return helper->SendRequest(method, url, std::move(header), data, std::move(callback), true);
}

QVUtility::Http::Request QVUtility::Http::SendRequest(HTTPMethods method, const std::string& url,
                                                      std::string_view headerJson, const std::string& data,
                                                      Callback callback) {
    auto helper = Helper();  // checked before the header text is read
    if (!helper) return nullptr;
    std::optional<Header> header;
    // A conversion failure throws here, before anything is sent and with callback still unused.
    if (!headerJson.empty()) header = QVUtility::Json::ToObject<Header>(headerJson);
    return helper->SendRequest(method, url, std::move(header), data, std::move(callback), false);
}

}  // namespace QVFramework
