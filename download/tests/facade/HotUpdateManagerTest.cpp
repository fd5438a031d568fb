#include "download/facade/HotUpdateManager.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "frame/log/QVLog.h"

namespace QV {
namespace {

TEST(HotUpdateManagerTest, ShutdownActsOnlyTheFirstTimeReleaseIncluded) {
    QVLog::SetLogType(3);
    engine::LogCapture log;
    HotUpdateManager::Instance().Shutdown();
    HotUpdateManager::Instance().Shutdown();
    HotUpdateManager::Instance().Dispose();
    size_t releases = 0;
    for (const auto& line : log.Lines()) {
        if (line.text == HotUpdateManager::kReleaseMessage) ++releases;
    }
    EXPECT_EQ(1u, releases);
    QVLog::SetLogType(2);
}

}  // namespace
}  // namespace QV
