#pragma once
// Makes the download notification of one update run. On this machine there is no platform notification
// area: the service made by default shows nothing. Tests install a factory of their own in its place.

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
    // Empty restores the default.
    static void SetFactory(Factory factory);
};

}  // namespace QVFramework::Download
