/*
 * Checks how a flat list of strings turns into pairs of language and font path held in static
 * state, and when the font loader is asked for the default font. The list comes either straight
 * from the caller or from a packaged asset, reached through the hook that InstallWidgets leaves
 * with the LanguageManager. Because that state is static, the fixture resets it around each test.
 * In the packaged case the files must be written before the application is configured, and the
 * hook installed before the manager initialises its fonts.
 */
#include "widgets/text/TextLocalization.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Application.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"
#include "widgets/InstallWidgets.h"

namespace QV {
namespace {

class TextLocalizationTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        TextLocalization::Reset();
        // The loader notes each path it is asked for and answers with a real font, so a test can
        // check which fonts were requested as well as the result.
        loader_ = [this](const std::string& path) {
            asked_.push_back(path);
            return std::make_shared<engine::FontAsset>(path);
        };
    }
    void TearDown() override {
        TextLocalization::Reset();
        // The manager's hook is static too; an empty one keeps it from reaching the next test.
        LanguageManager::SetTextLocalizationInit({});
    }

    std::vector<std::string> asked_;
    TextLocalization::FontLoader loader_;
    engine::LogCapture log_;
};

TEST_F(TextLocalizationTest, GivenConfigBecomesLanguagePairsAndTheDefaultStyleIsLoaded) {
    const std::vector<std::string> config = {"en", "fonts/latin", "zh", "fonts/cjk"};
    TextLocalization::Init(&config, loader_);
    ASSERT_EQ(2u, TextLocalization::Config().size());
    EXPECT_EQ("zh", TextLocalization::Config()[1].language);
    EXPECT_EQ("fonts/cjk", TextLocalization::Config()[1].fontPath);
    // Four strings give two pairs, but only the first pair's font is loaded during Init;
    // "fonts/cjk" is stored without being requested.
    EXPECT_EQ(std::vector<std::string>{"fonts/latin"}, asked_);
    ASSERT_NE(nullptr, TextLocalization::DefaultFont());
    EXPECT_TRUE(TextLocalization::Loader());
}

// Config and loader are both required. If either is missing, Init logs an error and leaves the
// state as Reset left it, with no font requested.
TEST_F(TextLocalizationTest, MissingConfigOrLoaderLogsAndSetsNothing) {
    TextLocalization::Init(nullptr, loader_);
    EXPECT_TRUE(log_.Contains(engine::LogType::Error, "Font Config can't empty"));
    const std::vector<std::string> config = {"en", "fonts/latin"};
    TextLocalization::Init(&config, nullptr);
    EXPECT_TRUE(log_.Contains(engine::LogType::Error, "loader can't null"));
    EXPECT_FALSE(TextLocalization::Loader());
    EXPECT_TRUE(TextLocalization::Config().empty());
    EXPECT_TRUE(asked_.empty());
}

TEST_F(TextLocalizationTest, LoaderFormReadsTheBuiltInConfigurationThroughTheManagersHook) {
    const testsupport::TempFolder folder;
    const auto dir = folder.Path();
    std::filesystem::create_directories(dir / "package/resources");
    std::filesystem::create_directories(dir / "package/scenes");
    std::filesystem::create_directories(dir / "package/streaming");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the application is configured.
    std::ofstream(dir / "package/resources/LocalizationFont.asset.json")
        << R"({"type": "LocalizationFont", "fields": {"config": ["ja", "fonts/kana", "en", "fonts/latin"]}})";
    ASSERT_TRUE(engine::Application::Configure(dir / "package", dir / "data", {}));
    // Loaded resources are shared by the whole process, so they are dropped here and again at the
    // end.
    engine::Resources::UnloadAll();

    ASSERT_TRUE(InstallWidgets(engine::PackageSettings{}, nullptr));
    auto manager = LanguageManager::Create();
    manager->InitTextFonts();  // no resource loading installed: the loader answers null
    ASSERT_EQ(2u, TextLocalization::Config().size());
    EXPECT_EQ("ja", TextLocalization::Config()[0].language);
    EXPECT_TRUE(TextLocalization::Loader());
    // A loader that answers null is no failure for the configuration: the pairs and the loader are
    // kept, and only the default font stays null.
    EXPECT_EQ(nullptr, TextLocalization::DefaultFont());
    manager->Destroy();

    engine::Resources::UnloadAll();
}

}  // namespace
}  // namespace QV
