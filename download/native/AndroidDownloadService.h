#pragma once
// The download notification on the platform SDK's Java class "com.qv.wsdk.module.download.DownloadManager",
// whose static methods it calls by name through engine::NativeBridge.
//
// Threads: the owner thread (threadId) is attached by the engine; a call from any other thread attaches it
// for that call and detaches it afterwards, but only when it was not attached before, so a thread the native
// side attached itself stays attached. No lock: start is atomic because worker threads read it while the main
// thread changes it.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "download/native/INativeDownloadService.h"

namespace QVFramework::Download {

class AndroidDownloadService final : public INativeDownloadService {
  public:
    static constexpr std::string_view kJavaClass = "com.qv.wsdk.module.download.DownloadManager";
    // When set, every operation returns at once. Nothing sets it.
    static inline std::atomic<bool> ForceDisable{false};

    // engineThreadId: the owner thread's id (NativeDownloadService::CurrentThreadId on it).
    explicit AndroidDownloadService(int engineThreadId);
    // Without Dispose: stops the notification, logging what it throws.
    ~AndroidDownloadService() override;
    AndroidDownloadService(const AndroidDownloadService&) = delete;
    AndroidDownloadService& operator=(const AndroidDownloadService&) = delete;

    // Logs what the native side throws.
    void SendShowMessageEngineThread(int64_t currentLength, int64_t totalLength, int64_t speed) override;
    // Hands what the native side throws to the caller.
    void SendShowMessage(int64_t currentLength, int64_t totalLength, int64_t speed) override;
    void StartDownload() override;
    void StopDownload() override;
    void ShowSuccess() override;
    void ShowFailed() override;
    void Dispose() override;

    bool Started() const { return start_.load(); }

  private:
    // Runs the Java calls with the calling thread attached as the rules above say; an exception is logged
    // and false returned.
    template <typename Calls>
    bool Guarded(Calls&& calls);
    void Progress(int64_t currentLength, int64_t totalLength, int64_t speed);
    // Stops the notification, then shows the end state.
    void ShowEnd(std::string_view endMethod);

    std::atomic<bool> service_;  // the Java class is there and not yet dropped
    std::atomic<bool> disposed_{false};
    const int threadId_;
    std::atomic<bool> start_{false};
};

}  // namespace QVFramework::Download
