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

int HttpClientDownloadAgentHelper::AddDownloadAgentHelperUpdateBytes(
    AgentHelperHandler<DownloadAgentHelperUpdateBytesEventArgs> h) {
    return updateBytes_.Add(std::move(h));
}
void HttpClientDownloadAgentHelper::RemoveDownloadAgentHelperUpdateBytes(int id) {
    updateBytes_.Remove(id);
}
int HttpClientDownloadAgentHelper::AddDownloadAgentHelperUpdateLength(
    AgentHelperHandler<DownloadAgentHelperUpdateLengthEventArgs> h) {
    return updateLength_.Add(std::move(h));
}
void HttpClientDownloadAgentHelper::RemoveDownloadAgentHelperUpdateLength(int id) {
    updateLength_.Remove(id);
}
int HttpClientDownloadAgentHelper::AddDownloadAgentHelperComplete(
    AgentHelperHandler<DownloadAgentHelperCompleteEventArgs> h) {
    return complete_.Add(std::move(h));
}
void HttpClientDownloadAgentHelper::RemoveDownloadAgentHelperComplete(int id) {
    complete_.Remove(id);
}
int HttpClientDownloadAgentHelper::AddDownloadAgentHelperError(
    AgentHelperHandler<DownloadAgentHelperErrorEventArgs> h) {
    return error_.Add(std::move(h));
}
void HttpClientDownloadAgentHelper::RemoveDownloadAgentHelperError(int id) {
    error_.Remove(id);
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
        const int length = static_cast<int>(n);  // at most the 1 MiB buffer
        updateLength_.Raise(*this, DownloadAgentHelperUpdateLengthEventArgs::Create(length));
        if (generation != generation_ || disposed_) return;
        updateBytes_.Raise(*this, DownloadAgentHelperUpdateBytesEventArgs::Create(buffer_, 0, length));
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
            complete_.Raise(*this, DownloadAgentHelperCompleteEventArgs::Create(totalDownloaded_));
            break;
        case Kind::HttpError:
            // Range not satisfiable: the partial file is of no use any more.
            error_.Raise(*this, DownloadAgentHelperErrorEventArgs::Create(end->status == 416, end->message,
                                                                          static_cast<int>(end->status), 0));
            break;
        case Kind::Transport:
            error_.Raise(*this, DownloadAgentHelperErrorEventArgs::Create(false, end->message,
                                                                          kTransportErrorCode, 0));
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
