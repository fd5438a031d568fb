#pragma once
// A scripted agent helper: it records every request, and each Update raises the events scripted for it, as
// the real helper does from its buffer. Scripting and reading are locked, so a test thread may script while
// a worker ticks the manager.

#include <any>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "download/manager/AgentHelperEvents.h"

namespace QVFramework::Download::test {

// One Download call: from/to -1 when the form has none.
struct FakeRequest {
    std::string uri;
    int64_t from = -1;
    int64_t to = -1;
    bool operator==(const FakeRequest&) const = default;
};

class FakeAgentHelper final : public EventedAgentHelper {
  public:
    struct Step {
        enum class Kind { Chunk, Complete, Error, ChunkThenComplete } kind;
        std::string bytes;   // Chunk
        int64_t length = 0;  // Complete
        bool deleteDownloading = false;
        std::string message;
        int code = 0;
    };

    void Download(const std::string& uri, const std::any&) override { Record({uri, -1, -1}); }
    void Download(const std::string& uri, int64_t from, const std::any&) override { Record({uri, from, -1}); }
    void Download(const std::string& uri, int64_t from, int64_t to, const std::any&) override {
        Record({uri, from, to});
    }
    void Reset() override {
        const std::lock_guard lock(mutex_);
        ++resets_;
        steps_.clear();  // an abandoned request reports nothing more
    }
    // One scripted step per call, so a test sees each chunk's effect.
    void Update() override {
        Step step;
        {
            const std::lock_guard lock(mutex_);
            if (steps_.empty()) return;
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        switch (step.kind) {
            case Step::Kind::ChunkThenComplete:
            case Step::Kind::Chunk:
                buffer_.assign(step.bytes.begin(), step.bytes.end());
                Events().RaiseChunk(*this, buffer_, static_cast<int32_t>(buffer_.size()));
                // As the real helper does when the last chunk and the result wait together.
                if (step.kind == Step::Kind::ChunkThenComplete) Events().RaiseComplete(*this, step.length);
                break;
            case Step::Kind::Complete:
                Events().RaiseComplete(*this, step.length);
                break;
            case Step::Kind::Error:
                Events().RaiseError(*this, step.deleteDownloading, step.message, step.code, 0);
                break;
        }
    }
    void ResetHttp() override {
        const std::lock_guard lock(mutex_);
        ++resetHttps_;
    }
    std::string GetMd5() override { return {}; }
    void Dispose() override {
        const std::lock_guard lock(mutex_);
        ++disposes_;
    }

    // Scripting: what the next Updates raise, one step each.
    void Chunk(std::string bytes) { Push({Step::Kind::Chunk, std::move(bytes), 0, false, {}, 0}); }
    void Complete(int64_t length) { Push({Step::Kind::Complete, {}, length, false, {}, 0}); }
    void ChunkThenComplete(std::string bytes, int64_t length) {
        Push({Step::Kind::ChunkThenComplete, std::move(bytes), length, false, {}, 0});
    }
    // Every later request is answered with one chunk of `bytes` and its completion.
    void AnswerEveryRequest(std::string bytes) {
        const std::lock_guard lock(mutex_);
        answer_ = std::move(bytes);
    }
    void Error(int code, std::string message, bool deleteDownloading = false) {
        Push({Step::Kind::Error, {}, 0, deleteDownloading, std::move(message), code});
    }

    std::vector<FakeRequest> Requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    int Resets() const {
        const std::lock_guard lock(mutex_);
        return resets_;
    }
    int ResetHttps() const {
        const std::lock_guard lock(mutex_);
        return resetHttps_;
    }
    int Disposes() const {
        const std::lock_guard lock(mutex_);
        return disposes_;
    }

  private:
    void Record(FakeRequest request) {
        const std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        steps_.clear();
        if (!answer_.empty())
            steps_.push_back(
                {Step::Kind::ChunkThenComplete, answer_, static_cast<int64_t>(answer_.size()), false, {}, 0});
    }
    void Push(Step step) {
        const std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
    }

    mutable std::mutex mutex_;
    std::deque<Step> steps_;             // guarded by mutex_
    std::vector<FakeRequest> requests_;  // guarded by mutex_
    int resets_ = 0;                     // guarded by mutex_
    int resetHttps_ = 0;                 // guarded by mutex_
    int disposes_ = 0;                   // guarded by mutex_
    std::string answer_;                 // guarded by mutex_
    std::vector<uint8_t> buffer_;  // the ticking thread's: the chunk handed over, as the real helper's buffer
};

}  // namespace QVFramework::Download::test
