#include "download/native/NativeDownloadService.h"

#include <mutex>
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
    Factory factory;
    {
        std::lock_guard lock(FactoryMutex());
        factory = InstalledFactory();
    }
    if (factory) return factory(threadId);
    return std::make_unique<SilentDownloadService>();
}

void NativeDownloadService::SetFactory(Factory factory) {
    std::lock_guard lock(FactoryMutex());
    InstalledFactory() = std::move(factory);
}

}  // namespace QVFramework::Download
