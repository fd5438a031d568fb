#include "download/http/HttpClientDownloadAgentHelper.h"

#include <utility>

#include "engine/web/CurlWorker.h"
#include "engine/web/HttpStream.h"

namespace QVFramework::Download {

namespace {

// The helpers' one curl worker: made by the first helper, stopped when the last one goes. Its queue runs
// each transfer's end at once, on its thread, where the helper's stream records it.
std::shared_ptr<engine::CurlWorker> SharedWorker() {
    static std::mutex mutex;
    static std::weak_ptr<engine::CurlWorker> shared;
    std::lock_guard lock(mutex);
    std::shared_ptr<engine::CurlWorker> worker = shared.lock();
    if (!worker) {
        worker = std::make_shared<engine::CurlWorker>("WDownloadHttp", [](std::function<void()> end) {
            if (end) end();
        });
        shared = worker;
    }
    return worker;
}

}  // namespace

HttpClientDownloadAgentHelper::HttpClientDownloadAgentHelper()
    : buffer_(kBufferBytes), wake_(std::make_shared<WakeSlot>()), worker_(SharedWorker()) {
    // Called under the slot's lock, so that once SetWakeUp returns the one it replaced is not running.
    stream_ = std::make_unique<engine::HttpStream>(*worker_, buffer_, [slot = wake_] {
        std::lock_guard lock(slot->mutex);
        if (slot->wakeUp) slot->wakeUp();
    });
}

HttpClientDownloadAgentHelper::~HttpClientDownloadAgentHelper() {
    Dispose();
}

std::span<const uint8_t> HttpClientDownloadAgentHelper::Bytes() const {
    return {reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size()};
}

void HttpClientDownloadAgentHelper::Download(const std::string& downloadUri, const std::any&) {
    Start(downloadUri, std::nullopt);
}

void HttpClientDownloadAgentHelper::Download(const std::string& downloadUri, int64_t fromPosition,
                                             const std::any&) {
    Start(downloadUri, engine::HttpRange(fromPosition));
}

void HttpClientDownloadAgentHelper::Download(const std::string& downloadUri, int64_t fromPosition,
                                             int64_t toPosition, const std::any&) {
    Start(downloadUri, engine::HttpRange(fromPosition, toPosition));
}

void HttpClientDownloadAgentHelper::Start(const std::string& uri, std::optional<engine::HttpRange> range) {
    if (disposed_) return;
    ++generation_;
    totalDownloaded_ = 0;
    running_ = true;
    engine::HttpStream::Request request(uri, range, std::exchange(newConnection_, false));
    request.chunkWaitLimitMs = static_cast<long>(consumerBound_.count());
    stream_->Start(std::move(request));  // drops the request before, if one still runs
}

void HttpClientDownloadAgentHelper::Update() {
    if (disposed_ || !running_) return;
    // A handler may Reset, start the next request or dispose: after each event, go on only with the same one.
    const uint64_t generation = generation_;
    if (const size_t n = stream_->Chunk(); n > 0) {
        const int32_t length = static_cast<int32_t>(n);  // at most the 1 MiB buffer
        Events().RaiseUpdateLength(*this, length);
        if (generation != generation_ || disposed_) return;
        Events().RaiseUpdateBytes(*this, Bytes(), length);
        if (generation != generation_ || disposed_) return;
        totalDownloaded_ += length;
        stream_->Release();
    }
    const std::optional<engine::HttpStream::Outcome> end = stream_->Result();
    if (!end) return;
    running_ = false;
    using Kind = engine::HttpStream::Outcome::Kind;
    switch (end->kind) {
        case Kind::Success:
            Events().RaiseComplete(*this, totalDownloaded_);
            break;
        case Kind::HttpError:
            // Range not satisfiable: the partial file is of no use any more.
            Events().RaiseError(*this, end->status == 416, end->message, static_cast<int32_t>(end->status),
                                0);
            break;
        case Kind::Transport:
            Events().RaiseError(*this, false, end->message, kTransportErrorCode, 0);
            break;
    }
}

void HttpClientDownloadAgentHelper::Reset() {
    if (disposed_) return;
    ++generation_;
    stream_->Cancel();
    running_ = false;
    totalDownloaded_ = 0;
}

void HttpClientDownloadAgentHelper::ResetHttp() {
    newConnection_ = true;
}

void HttpClientDownloadAgentHelper::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    ++generation_;
    running_ = false;
    stream_->Cancel();
    SetWakeUp({});
}

void HttpClientDownloadAgentHelper::SetWakeUp(std::function<void()> wakeUp) {
    std::function<void()> old;
    {
        std::lock_guard lock(wake_->mutex);
        old = std::exchange(wake_->wakeUp, std::move(wakeUp));
    }
}

}  // namespace QVFramework::Download
