#include "download/facade/WDownload.h"

#include <gtest/gtest.h>

#include <vector>

#include "download/layout/ResourceComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "frame/root/Stagework.h"
#include "frame/tests/FreshProcess.h"

namespace QVFramework {
namespace {

TEST(WDownloadTest, WithoutTheFoundationRootNothingReports) {
    engine::Player player;
    std::vector<bool> reports;
    WDownload::Setup("/data/assetbundles", "/pkg/assetbundles", "/data/assetbundles",
                     [&](bool ok) { reports.push_back(ok); });
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(nullptr, engine::World::Current().FindFirst<Stagework>()) << "Setup must not make the root";
    EXPECT_EQ(nullptr, WDownload::ResourceComponent());
    uint64_t offset = 3;
    EXPECT_EQ("/data/assetbundles/a.bundle",
              WDownload::GetAssetPath("\\data\\assetbundles\\a.bundle", offset));
    EXPECT_EQ(0u, offset);
}

TEST(WDownloadTest, WithTheRootReportsReadyInsideTheCallAndRecordsSlashedRoots) {
    QV::test::InFreshProcess([] {
        engine::Player player;
        ASSERT_NE(nullptr, Stagework::Instance());
        std::vector<bool> reports;
        WDownload::Setup("C:\\data\\assetbundles", "C:\\pkg\\assetbundles", "C:\\data\\assetbundles",
                         [&](bool ok) { reports.push_back(ok); });
        EXPECT_EQ(std::vector<bool>{true}, reports);
        EXPECT_EQ("C:/data/assetbundles", WDownload::ReadWritePath());
        EXPECT_EQ("C:/pkg/assetbundles", WDownload::ReadOnlyPath());
        Download::ResourceComponent* component = WDownload::ResourceComponent();
        ASSERT_NE(nullptr, component);
        EXPECT_EQ(component, Stagework::Instance()->GetModule<Download::ResourceComponent>());
        EXPECT_EQ("C:\\data\\assetbundles", component->AddressRootPath()) << "the address root as given";
        EXPECT_EQ("C:/pkg/assetbundles/a.bundle", component->GetAssetPath("C:/data/assetbundles/a.bundle"));
        // The root drops its components when it goes; the facade forgets this one then.
        engine::DestroyImmediate(Stagework::Instance()->GetNode());
        EXPECT_EQ(nullptr, WDownload::ResourceComponent());
    });
}

}  // namespace
}  // namespace QVFramework
