#include "download/facade/HotUpdateManager.h"

#include "frame/log/QVLog.h"

namespace QV {

void HotUpdateManager::Shutdown() {
    if (isShutdown_) return;
    isShutdown_ = true;
    // The download component and modules it would release come with the content updater.
    QVLog::Log(kReleaseMessage);
}

}  // namespace QV
