#pragma once
// One range slice of a file, or the plain description of a whole-file task. Shared (by pointer) between the
// task, its agent and the slice's owner; the positions and state are atomics, so the thread that ticks the
// download manager and the owner's threads may read them while the other writes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace QVFramework::Download {

class FileStream;

class DownloadInfo {
  public:
    enum class State : int32_t { None = 0, Downloading = 1, Failed = 2, Success = 3, ReachMaxRetryCount = 4 };

    // Returns the shared stream of the partial file (null when it could not be opened).
    using StreamGetterFunction = std::function<std::shared_ptr<FileStream>()>;
    // Gives the shared stream back; true drops every user.
    using StreamReleaserFunction = std::function<void(bool deleteFile)>;

    DownloadInfo() = default;
    DownloadInfo(const DownloadInfo&) = delete;
    DownloadInfo& operator=(const DownloadInfo&) = delete;

    // The one shared empty record of tasks given none. Never changed: agents write only range slices.
    static const std::shared_ptr<DownloadInfo>& Default();

    // Length of the slice, or of the whole file for a plain task (the task's prefer length).
    int64_t TotalLength() const { return totalLength_.load(); }
    void SetTotalLength(int64_t value) { totalLength_.store(value); }
    // Absolute offset of the next byte the slice still needs; advanced as bytes are written.
    int64_t StartPosition() const { return startPosition_.load(); }
    void SetStartPosition(int64_t value) { startPosition_.store(value); }
    // Absolute offset one past the slice's last byte; 0: not a range slice.
    int64_t EndPosition() const { return endPosition_.load(); }
    void SetEndPosition(int64_t value) { endPosition_.store(value); }
    // Written by the agent on the ticking thread; read by the owner once the slice is done.
    const std::string& Md5() const { return md5_; }
    void SetMd5(std::string value) { md5_ = std::move(value); }
    State DownloadSate() const { return downloadState_.load(); }
    void SetDownloadSate(State value) { downloadState_.store(value); }
    int32_t RetryCount() const { return retryCount_.load(); }
    void SetRetryCount(int32_t value) { retryCount_.store(value); }

    // Set by the owner before the slice is handed to the download manager.
    StreamGetterFunction StreamGetter;
    StreamReleaserFunction StreamReleaser;

    bool IsRangeDownload() const { return EndPosition() != 0; }
    // Null without a getter.
    std::shared_ptr<FileStream> GetFileStream() const { return StreamGetter ? StreamGetter() : nullptr; }
    void Release(bool deleteFile) const {
        if (StreamReleaser) StreamReleaser(deleteFile);
    }

  private:
    std::atomic<int64_t> totalLength_{0};
    std::atomic<int64_t> startPosition_{0};
    std::atomic<int64_t> endPosition_{0};
    std::string md5_;
    std::atomic<State> downloadState_{State::None};
    std::atomic<int32_t> retryCount_{0};
};

}  // namespace QVFramework::Download
