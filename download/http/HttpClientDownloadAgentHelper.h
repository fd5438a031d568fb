#pragma once
// The client's agent helper: one HTTP GET at a time, whole or by byte range, over the program's curl
// transfers (engine/web: TLS peers always checked, http.caFile, no proxy), the body handed to the agent
// chunk by chunk through one reused 1 MiB buffer.
//
// The transfers run on one curl worker thread that every helper of the process shares; its ends are
// recorded at once, and raised as events from Update on the ticking thread. A chunk waiting in the buffer
// holds its transfer until Update has raised its events. Each request has its own generation: Reset, a new
// Download or Dispose drops whatever an older request still does. One thread calls every member.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "download/http/DownloadBaseAgentHelper.h"

namespace engine {
class CurlWorker;
class HttpStream;
struct HttpRange;
}  // namespace engine

namespace QVFramework::Download {

class HttpClientDownloadAgentHelper : public DownloadBaseAgentHelper {
  public:
    static constexpr size_t kBufferBytes = 1048576;
    // Error codes of the error event besides HTTP statuses.
    static constexpr int kTransportErrorCode = 1001;
    // How long a chunk may wait untaken before the request is cancelled as a transport failure.
    static constexpr std::chrono::milliseconds kDefaultConsumerBound{60000};

    HttpClientDownloadAgentHelper();
    ~HttpClientDownloadAgentHelper() override;  // disposes
    HttpClientDownloadAgentHelper(const HttpClientDownloadAgentHelper&) = delete;
    HttpClientDownloadAgentHelper& operator=(const HttpClientDownloadAgentHelper&) = delete;

    using DownloadBaseAgentHelper::Download;
    void Download(const std::string& downloadUri, const std::any& userData) override;
    void Download(const std::string& downloadUri, int64_t fromPosition, const std::any& userData) override;
    void Download(const std::string& downloadUri, int64_t fromPosition, int64_t toPosition,
                  const std::any& userData) override;
    void Reset() override;
    void Update() override;
    void ResetHttp() override;
    void Dispose() override;
    void SetWakeUp(std::function<void()> wakeUp) override;

    // For requests started after the call (tests lower it).
    void SetConsumerBound(std::chrono::milliseconds bound) { consumerBound_ = bound; }

  private:
    struct WakeSlot {
        std::mutex mutex;              // also held while wakeUp runs
        std::function<void()> wakeUp;  // guarded by mutex
    };

    void Start(const std::string& uri, std::optional<engine::HttpRange> range);
    std::span<const uint8_t> Bytes() const;

    std::vector<char> buffer_;  // the one receive buffer, reused for every chunk of every request
    std::shared_ptr<WakeSlot> wake_;
    std::shared_ptr<engine::CurlWorker> worker_;  // shared by every helper; outlives stream_
    std::unique_ptr<engine::HttpStream> stream_;
    uint64_t generation_ = 0;      // the running request's; events of older ones are never raised
    bool running_ = false;         // a request was started and its end not raised yet
    int64_t totalDownloaded_ = 0;  // bytes raised for the running request
    bool newConnection_ = false;   // ResetHttp: the next request goes out on a connection of its own
    bool disposed_ = false;
    std::chrono::milliseconds consumerBound_ = kDefaultConsumerBound;
};

}  // namespace QVFramework::Download
