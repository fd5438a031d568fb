#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/native/SystemInfo.h"
#include "engine/ui/Font.h"

namespace engine {
namespace {

TEST(FontAssetTest, FallbackListReadsDestroyedFontsAsEmptyAndDefaultFontFollowsItsAsset) {
    auto main = std::make_shared<FontAsset>("main");
    auto a = std::make_shared<FontAsset>("a");
    auto b = std::make_shared<FontAsset>("b");
    main->SetFallbackFonts({a.get(), b.get()});
    TextSettings::SetDefaultFont(main.get());
    ASSERT_EQ(main.get(), TextSettings::DefaultFont());

    b->DestroyAsset();
    ASSERT_EQ(2u, main->FallbackFonts().size());
    EXPECT_EQ(a.get(), main->FallbackFonts()[0].Get());
    EXPECT_FALSE(main->FallbackFonts()[1]);

    main->DestroyAsset();
    EXPECT_EQ(nullptr, TextSettings::DefaultFont());
    TextSettings::SetDefaultFont(nullptr);
}

TEST(SystemInfoTest, LoadReadsGivenFactsKeepsOthersAndRefusesWrongTypesWhole) {
    SystemInfo::SetFacts({});
    std::string error;
    ASSERT_TRUE(SystemInfo::Load(R"({"systemInfo": {"processorCount": 2, "graphicsDeviceVendorID": 32902,
                                     "graphicsDeviceName": "gpu", "supportsGraphicsFence": true}})",
                                 &error))
        << error;
    EXPECT_EQ(2, SystemInfo::Facts().processorCount);
    EXPECT_EQ(32902, SystemInfo::Facts().graphicsDeviceVendorID);
    EXPECT_EQ("gpu", SystemInfo::Facts().graphicsDeviceName);
    EXPECT_TRUE(SystemInfo::Facts().supportsGraphicsFence);
    EXPECT_EQ(SystemFacts{}.systemMemorySize, SystemInfo::Facts().systemMemorySize);

    EXPECT_TRUE(SystemInfo::Load("{}", &error));
    EXPECT_FALSE(
        SystemInfo::Load(R"({"systemInfo": {"processorCount": 4, "graphicsMemorySize": "big"}})", &error));
    EXPECT_NE(std::string::npos, error.find("graphicsMemorySize"));
    EXPECT_EQ(2, SystemInfo::Facts().processorCount);  // nothing of the refused object applied
    EXPECT_FALSE(SystemInfo::Load("{", &error));
    SystemInfo::SetFacts({});
}

}  // namespace
}  // namespace engine
