#pragma once
// The HTTP adapter behind QVUtility::Http: requests run on an engine::CurlWorker of its own, with TLS peer
// and host checks always on (authorities from "http.caFile" when set), and each outcome (code, text, error)
// is handed to the main-thread queue, so callbacks run in Stagework's update.

#include <chrono>
#include <cstdint>
#include <memory>

#include "frame/util/QVUtilityHttp.h"

namespace QVFramework {
class EngineThreadModule;
}

namespace QV::Http {

class HttpPackageHelper : public QVFramework::QVUtility::IHttpHelper {
  public:
    // The error text of a request without a response, and of a failure status without a message.
    static constexpr const char* kUnknownError = "Unknowns error occured";

    // Outcomes go to `threadModule`, which must outlive the adapter (or the adapter must be uninstalled and
    // destroyed first). The destructor stops the worker; outcomes not yet queued are dropped.
    explicit HttpPackageHelper(QVFramework::EngineThreadModule& threadModule);
    ~HttpPackageHelper() override;
    HttpPackageHelper(const HttpPackageHelper&) = delete;
    HttpPackageHelper& operator=(const HttpPackageHelper&) = delete;

    // Main thread, after the first scene: one adapter over Stagework's queue, installed into QVUtility::Http
    // (replacing any other).
    static std::shared_ptr<HttpPackageHelper> Initialize();

    // Any thread. Success is (0, body, "") for 2xx and 304; another status gives (status, "", its message);
    // no response within the time-outs gives (-1, "", kUnknownError). With `urlEncoded` the body is the form
    // "data=<data percent-encoded>" (an empty form when `data` is empty); otherwise `data`'s bytes.
    Request SendRequest(QVFramework::HTTPMethods method, const std::string& url, std::optional<Header> header,
                        const std::string& data, Callback callback, bool urlEncoded) override;

    // Outcomes handed to the queue so far. For tests and tools that pump the main thread by hand: blocks
    // until at least `count` were handed over or the timeout passes.
    uint64_t CompletedCount() const;
    bool WaitForCompleted(uint64_t count, std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace QV::Http
