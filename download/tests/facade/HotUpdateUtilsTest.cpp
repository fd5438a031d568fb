#include "download/facade/HotUpdateUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

constexpr const char* kScriptBundle = "assetbundles/assets-artsres-luabytes@1_assets_all.bundle";

class HotUpdateUtilsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(engine::Application::Configure(package.Path(), data.Path(), {}));
        package.Write("streaming/" + std::string(kScriptBundle), "shipped");
    }
    void TearDown() override { HotUpdateUtils::SetVerifiedCheck({}); }

    std::string Packaged() const { return package.Path().string() + "/streaming/" + kScriptBundle; }
    std::string Downloaded() const { return data.Path().string() + "/" + kScriptBundle; }

    testsupport::TempFolder package;
    testsupport::TempFolder data;
};

TEST_F(HotUpdateUtilsTest, AScriptBundlePlantedInThePersistentFolderIsIgnoredUntilVerified) {
    data.Write(kScriptBundle, "planted");
    EXPECT_EQ(Packaged(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));

    std::string asked;
    HotUpdateUtils::SetVerifiedCheck([&](const std::string& path) {
        asked = path;
        return false;
    });
    EXPECT_EQ(Packaged(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
    EXPECT_EQ(Downloaded(), asked);

    HotUpdateUtils::SetVerifiedCheck([](const std::string&) { return true; });
    EXPECT_EQ(Downloaded(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
}

TEST_F(HotUpdateUtilsTest, AVerifiedButMissingCopyGivesThePackagedPath) {
    HotUpdateUtils::SetVerifiedCheck([](const std::string&) { return true; });
    EXPECT_EQ(Packaged(), HotUpdateUtils::GetHotUpdateLoadPath(kScriptBundle));
    EXPECT_EQ(package.Path().string() + "/streaming/assetbundles/none.bytes",
              HotUpdateUtils::GetHotUpdateLoadPath("assetbundles\\none.bytes"));
}

TEST_F(HotUpdateUtilsTest, PathsThatCouldLeaveTheContentRootGiveNothing) {
    engine::Log::SetConsoleEnabled(false);
    HotUpdateUtils::SetVerifiedCheck([](const std::string&) { return true; });
    for (const char* path : {"", "/etc/passwd", "../outside.bundle", "assetbundles/../../x", "a//b", "./a",
                             "assetbundles\\..\\..\\x", "assetbundles/"}) {
        SCOPED_TRACE(path);
        engine::LogCapture log;
        EXPECT_EQ("", HotUpdateUtils::GetHotUpdateLoadPath(path));
        EXPECT_TRUE(log.Contains(engine::LogType::Error, "[HotUpdateUtils] refused a content path"));
    }
    engine::Log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace QV
