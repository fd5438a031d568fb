/*
 * Chooses the notification service for an update run: an installed factory comes first, then the
 * Android service if its Java class is present, and otherwise one whose operations do nothing. The
 * factory is shared state behind a mutex, so it can be replaced while another thread creates a
 * service.
 */
#include "download/native/NativeDownloadService.h"

#include "download/native/AndroidDownloadService.h"
#include "engine/native/NativeBridge.h"

#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace QVFramework::Download {

namespace {

// Shows nothing: no platform notification area here.
class SilentDownloadService final : public INativeDownloadService {
  public:
    void SendShowMessageEngineThread(int64_t, int64_t, int64_t) override {}
    void SendShowMessage(int64_t, int64_t, int64_t) override {}
    void StartDownload() override {}
    void StopDownload() override {}
    void ShowSuccess() override {}
    void ShowFailed() override {}
    void Dispose() override {}
};

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

NativeDownloadService::Factory& InstalledFactory() {
    static NativeDownloadService::Factory factory;  // guarded by FactoryMutex()
    return factory;
}

}  // namespace

std::unique_ptr<INativeDownloadService> NativeDownloadService::Create(int threadId) {
    // The factory is copied under the lock and called after its release, so a factory that itself
    // calls SetFactory or Create does not deadlock.
    Factory factory;
    {
        std::lock_guard lock(FactoryMutex());
        factory = InstalledFactory();
    }
    if (factory) return factory(threadId);
    if (engine::NativeBridge::HasClass(AndroidDownloadService::kJavaClass))
        return std::make_unique<AndroidDownloadService>(threadId);
    return std::make_unique<SilentDownloadService>();
}

int NativeDownloadService::CurrentThreadId() {
    // A hash cut to int, useful only for comparing threads within this process; it is not the
    // system's thread id.
    return static_cast<int>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

void NativeDownloadService::SetFactory(Factory factory) {
    std::lock_guard lock(FactoryMutex());
    InstalledFactory() = std::move(factory);
}

}  // namespace QVFramework::Download
