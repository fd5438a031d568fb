/*
 * Checks two pieces of process-wide state: the default font, which follows the life of its asset,
 * and the loaded system facts, which a refused object leaves untouched. Both are reached through
 * static calls, so nothing is torn down with a fixture. The font test therefore ends by setting
 * the default to null, and the facts test clears before its first load and again at its end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content/PackageSettings.h"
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

    // The shared_ptr still holds b, so its entry turns false because of DestroyAsset and not
    // because the memory went. The slot stays in the list, so whoever walks the fallbacks must
    // test each entry.
    b->DestroyAsset();
    ASSERT_EQ(2u, main->FallbackFonts().size());
    EXPECT_EQ(a.get(), main->FallbackFonts()[0].Get());
    EXPECT_FALSE(main->FallbackFonts()[1]);

    main->DestroyAsset();
    EXPECT_EQ(nullptr, TextSettings::DefaultFont());
    TextSettings::SetDefaultFont(nullptr);
}

TEST(SystemInfoTest, LoadReadsGivenFactsKeepsOthersAndRefusesWrongTypesWhole) {
    SystemInfo::Clear();
    std::string error;
    const auto given = PackageSettings::FromJson(R"({"systemInfo": {"processorCount": 2,
        "graphicsDeviceVendorID": 32902, "graphicsDeviceName": "gpu", "supportsGraphicsFence": true}})",
                                                 &error);
    ASSERT_TRUE(given) << error;
    ASSERT_TRUE(SystemInfo::Load(*given, &error)) << error;
    EXPECT_EQ(2, SystemInfo::Current().processorCount);
    EXPECT_EQ(32902, SystemInfo::Current().graphicsDeviceVendorID);
    EXPECT_EQ("gpu", SystemInfo::Current().graphicsDeviceName);
    EXPECT_TRUE(SystemInfo::Current().supportsGraphicsFence);
    EXPECT_EQ(SystemFacts{}.systemMemorySize, SystemInfo::Current().systemMemorySize);

    // Settings without a systemInfo object load successfully and leave the earlier facts alone:
    // the processor count is still 2 further down.
    EXPECT_TRUE(SystemInfo::Load(PackageSettings{}, &error));
    const auto wrong = PackageSettings::FromJson(
        R"({"systemInfo": {"processorCount": 4, "graphicsMemorySize": "big"}})", &error);
    ASSERT_TRUE(wrong) << error;
    EXPECT_FALSE(SystemInfo::Load(*wrong, &error));
    EXPECT_NE(std::string::npos, error.find("systemInfo.graphicsMemorySize")) << error;
    EXPECT_EQ(2, SystemInfo::Current().processorCount);  // nothing of the refused object applied
    const auto notAnObject = PackageSettings::FromJson(R"({"systemInfo": [1]})", &error);
    ASSERT_TRUE(notAnObject) << error;
    EXPECT_FALSE(SystemInfo::Load(*notAnObject, &error));
    SystemInfo::Clear();
}

}  // namespace
}  // namespace engine
