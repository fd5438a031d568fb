/*
 * Checks the parts of the download facade that need no running download: how sizes and speeds are
 * formatted, and what Setup does with and without the foundation root. The formatting test is a
 * table of inputs and exact texts. The other two call Setup with literal roots and observe the
 * ready callback, the recorded paths and the resource component. Without the root Setup must stay
 * silent and create nothing; with it the callback fires before Setup returns.
 */
#include "download/facade/WDownload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/layout/ResourceComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "frame/root/Stagework.h"
#include "frame/tests/FreshProcess.h"

namespace QVFramework {
namespace {

TEST(WDownloadTest, SizesAndSpeedsReadInTheLargestUnitBelowThem) {
    struct Case {
        int64_t size;
        const char* text;
    };
    // A unit is left only when the value exceeds 1024: 1024 stays "1024.00B", 1025 becomes
    // "1.00KB", and 1500 / 1024 gives "1.46KB". Values up to 1, negative ones included, are
    // printed without decimals.
    const Case sizes[] = {
        {0, "0B"},
        {1, "1B"},
        {2, "2.00B"},
        {1024, "1024.00B"},
        {1025, "1.00KB"},
        {1500, "1.46KB"},
        {1048576, "1024.00KB"},
        {3000000, "2.86MB"},
        {int64_t{5} << 40, "5.00TB"},
        {-5, "-5B"},
    };
    for (const Case& c : sizes) EXPECT_EQ(c.text, WDownload::GetReadableSize(c.size)) << c.size;
    struct SpeedCase {
        float speed;
        const char* text;
    };
    // Speeds have three decimals: 5000000 / 1048576 gives "4.768MB/S".
    const SpeedCase speeds[] = {
        {0, "0B/S"}, {0.5f, "0.5B/S"}, {1, "1B/S"}, {2048, "2.000KB/S"}, {5000000, "4.768MB/S"},
    };
    for (const SpeedCase& c : speeds) EXPECT_EQ(c.text, WDownload::GetReadableSpeed(c.speed)) << c.speed;
}

TEST(WDownloadTest, WithoutTheFoundationRootNothingReports) {
    engine::Player player;
    std::vector<bool> reports;
    WDownload::Setup("/data/assetbundles", "/pkg/assetbundles", "/data/assetbundles",
                     [&](bool ok) { reports.push_back(ok); });
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(nullptr, engine::World::Current().FindFirst<Stagework>()) << "Setup must not make the root";
    EXPECT_EQ(nullptr, WDownload::ResourceComponent());
    // Starts at a value other than 0, so that the 0 below shows the call wrote it.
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
        // Exactly one report, already there when Setup returns; no frame is run.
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
