#pragma once
// Makes the download notification of one update run. On this machine there is no platform notification
// area unless the platform SDK's notification class is on the native bridge (AndroidDownloadService); without
// it the service made shows nothing. Tests install a factory of their own in their place.

#include <functional>
#include <memory>

#include "download/native/INativeDownloadService.h"

namespace QVFramework::Download {

class NativeDownloadService {
  public:
    using Factory = std::function<std::unique_ptr<INativeDownloadService>(int threadId)>;

    NativeDownloadService() = delete;

    // threadId: the owner thread's (the thread that made the updater).
    static std::unique_ptr<INativeDownloadService> Create(int threadId);
    // The calling thread's id as the services compare it with their owner's.
    static int CurrentThreadId();
    // Empty restores the default.
    static void SetFactory(Factory factory);
};

}  // namespace QVFramework::Download
