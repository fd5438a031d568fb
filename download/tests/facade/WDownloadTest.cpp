#include "download/facade/WDownload.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/root/Stagework.h"

namespace QVFramework {
namespace {

TEST(WDownloadTest, WithoutTheFoundationRootNothingReports) {
    engine::Player player;
    std::vector<bool> reports;
    WDownload::Setup("/data/assetbundles", "/pkg/assetbundles", "/data/assetbundles",
                     [&](bool ok) { reports.push_back(ok); });
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(nullptr, engine::World::Current().FindFirst<Stagework>()) << "Setup must not make the root";
}

// The only test of this program that makes the foundation root: it is made once per process.
TEST(WDownloadTest, WithTheRootReportsReadyInsideTheCallAndRecordsSlashedRoots) {
    engine::Log::SetConsoleEnabled(false);
    engine::Player player;
    ASSERT_NE(nullptr, Stagework::Instance());
    std::vector<bool> reports;
    WDownload::Setup("C:\\data\\assetbundles", "C:\\pkg\\assetbundles", "C:\\data\\assetbundles",
                     [&](bool ok) { reports.push_back(ok); });
    EXPECT_EQ(std::vector<bool>{true}, reports);
    EXPECT_EQ("C:/data/assetbundles", WDownload::ReadWritePath());
    EXPECT_EQ("C:/pkg/assetbundles", WDownload::ReadOnlyPath());
    engine::Log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace QVFramework
