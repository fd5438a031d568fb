#pragma once
// A HEAD request run by a curl worker: the final response's status, reason and headers, or why none came.
// Without a proxy and with the transport every curl client has (engine/web/Curl.h).
//
//   worker.Add(std::make_unique<engine::HttpHead>(url, 10000, [](engine::HttpHead::Result r) { ... }));

#include <functional>
#include <string>

#include "engine/web/Curl.h"
#include "engine/web/CurlWorker.h"

namespace engine {

class HttpHead final : public CurlTransfer {
  public:
    struct Result {
        bool answered = false;  // a response came; false: `error` says why not
        std::string error;
        HttpAnswer answer;  // status 2xx or not, as the server gave it
    };

    // `done` runs wherever the worker's queue runs completions, once. timeoutMs bounds the whole request (0:
    // none).
    HttpHead(std::string url, long timeoutMs, std::function<void(Result)> done);

    bool Configure(CURL* easy) override;
    std::function<void()> Finish(CURL* easy, CURLcode result) override;
    std::function<void()> Refuse(Refusal refusal) override;

  private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);

    const std::string url_;
    const long timeoutMs_;
    const std::string caFile_;
    std::function<void(Result)> done_;
    CurlHeaderList headerList_;
    CurlHeaderReader reader_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace engine
