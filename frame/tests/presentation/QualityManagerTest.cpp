/*
 * Checks how QualityManager picks a quality level from device facts, remembers it in the
 * preferences, passes it to a target, and sets frame rate and render scale. The manager is a
 * singleton and the preferences, system facts, screen and log type are global too, so the fixture
 * resets them around each test. RecordingTarget shows which setting was requested, while the
 * FPSHelper test follows a level through to the engine's quality index.
 */
#include "frame/presentation/QualityManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/native/SystemInfo.h"
#include "engine/render/Quality.h"
#include "engine/ui/Screen.h"
#include "frame/log/QVLog.h"
#include "frame/presentation/FPSHelper.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

// Records the calls in order, so comparing the whole vector also proves that no second setting was
// applied.
class RecordingTarget : public IQualitySettings {
  public:
    std::vector<std::string> calls;
    void LowQualitySetting() override { calls.push_back("Low"); }
    void MiddleQualitySetting() override { calls.push_back("Middle"); }
    void HighQualitySetting() override { calls.push_back("High"); }
    void SuperQualitySetting() override { calls.push_back("Super"); }
};

class QualityManagerTest : public testing::Test {
  protected:
    // The preferences file lies in a temporary folder and is emptied, so each test begins as a
    // first start with no stored level.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        QVLog::SetLogType(3);
        engine::Prefs::Open(dir_ / "prefs.json");
        engine::Prefs::DeleteAll();
        engine::SystemInfo::Set({});
        QualityManager::Instance().Reset();
    }
    void TearDown() override {
        QualityManager::Instance().Reset();
        engine::SystemInfo::Set({});
        engine::Screen::SetResolution(1920, 1080);
        QVLog::SetLogType(2);
    }

    testsupport::TempFolder folder_;
    // Must stay declared after folder_, since members are initialized in declaration order and
    // this initializer reads it.
    const std::filesystem::path dir_ = folder_.Path();
    engine::LogCapture log_;
};

struct LevelCase {
    int vendor;
    int processors;
    int graphicsMemory;
    int systemMemory;
    int expected;
};
// Several rows differ in one fact to isolate it: with 2000 graphics memory, system memory 2000
// gives level 1 and 1800 gives level 0. A large value on one side does not make up for a small one
// on the other, as 999/16000 also gives 0.
const LevelCase kLevelCases[] = {
    {0x8086, 8, 8000, 16000, 0},  // Intel graphics, whatever the memory
    {0, 2, 8000, 16000, 0},       // too few processors
    {0, 6, 6000, 12000, 2},      {0, 6, 5000, 3000, 1}, {0, 6, 4096, 1500, 0}, {0, 6, 2000, 2000, 1},
    {0, 6, 2000, 1800, 0},       {0, 6, 999, 16000, 0}, {0, 8, 3500, 8000, 1},
};

TEST_F(QualityManagerTest, DetectedLevelFollowsTheDeviceFactsAfterFourFactLines) {
    for (const LevelCase& c : kLevelCases) {
        SCOPED_TRACE(testing::Message()
                     << c.vendor << " " << c.processors << " " << c.graphicsMemory << "/" << c.systemMemory);
        engine::SystemFacts facts;
        facts.graphicsDeviceVendorID = c.vendor;
        facts.processorCount = c.processors;
        facts.graphicsMemorySize = c.graphicsMemory;
        facts.systemMemorySize = c.systemMemory;
        facts.graphicsDeviceID = 77;
        engine::SystemInfo::Set(facts);
        // Drops the lines of the previous case, so that the count of four covers this detection
        // alone.
        log_.Clear();
        EXPECT_EQ(c.expected, QualityManager::Instance().GetDevicePerformanceLevel());
        const auto lines = log_.Lines();
        ASSERT_EQ(4u, lines.size());
        EXPECT_EQ(std::to_string(c.systemMemory) + ", " + std::to_string(c.processors) + ", headless, 2400",
                  lines[0].text);
        EXPECT_EQ("77, False, False", lines[3].text);
    }
}

TEST_F(QualityManagerTest, FirstStartAppliesTheDetectedLevelLaterStartsTheStoredOneOrMiddle) {
    engine::SystemFacts facts;
    facts.graphicsMemorySize = 6000;
    facts.systemMemorySize = 12000;
    engine::SystemInfo::Set(facts);
    RecordingTarget target;
    QualityManager& quality = QualityManager::Instance();

    quality.InitQualityLevel(&target);
    EXPECT_EQ(std::vector<std::string>{"High"}, target.calls);
    // The first start records that it has happened but stores no level. That is why the second
    // InitQualityLevel below falls back to Middle and does not detect High again.
    EXPECT_EQ(1, engine::Prefs::GetInt(QualityManager::DeviceQualityLevelInitSettingsKey));
    EXPECT_FALSE(engine::Prefs::HasKey(QualityManager::DeviceQualityLevelSettingsKey));
    ASSERT_TRUE(engine::Prefs::Open(engine::Prefs::Path()));  // saved: a new start reads it back
    EXPECT_EQ(1, engine::Prefs::GetInt(QualityManager::DeviceQualityLevelInitSettingsKey));

    target.calls.clear();
    quality.InitQualityLevel(&target);
    EXPECT_EQ(std::vector<std::string>{"Middle"}, target.calls);

    // Reopening the file after the change discards what was only in memory, so Super can come only
    // from a level that was written to disk.
    quality.ChangeQualityLevel(3);
    ASSERT_TRUE(engine::Prefs::Open(engine::Prefs::Path()));
    target.calls.clear();
    quality.InitQualityLevel(&target);
    EXPECT_EQ(std::vector<std::string>{"Super"}, target.calls);
}

TEST_F(QualityManagerTest, ApplyMapsLevelsAndDoesNothingWithoutALiveTarget) {
    QualityManager& quality = QualityManager::Instance();
    quality.ApplyQualitySettings(2);  // no target yet: nothing to call

    engine::Player player;
    engine::Node* node = engine::Node::Create("fps");
    FPSHelper* helper = node->AddComponent<FPSHelper>();
    // Marks the first start as done, which makes InitQualityLevel skip detection and look for a
    // stored level.
    engine::Prefs::SetInt(QualityManager::DeviceQualityLevelInitSettingsKey, 1);
    quality.InitQualityLevel(helper);
    EXPECT_EQ(2, engine::QualitySettings::GetQualityLevel());  // stored level absent: Middle
    // Levels 0 to 3 map to indexes 0, 2, 4 and 5, and a level outside that range is treated as
    // Middle. The second {0, 0} moves the index away from 2, so the 2 expected for -1 has to be
    // set anew and cannot be left over from 9.
    const std::pair<int, int> levels[] = {{0, 0}, {1, 2}, {2, 4}, {3, 5}, {9, 2}, {0, 0}, {-1, 2}};
    for (const auto& [level, index] : levels) {
        quality.ApplyQualitySettings(level);
        EXPECT_EQ(index, engine::QualitySettings::GetQualityLevel()) << level;
    }
    // Going through the helper stores the level as well as applying it: level 2 in the
    // preferences, index 4 in the engine.
    helper->HighQuality();
    EXPECT_EQ(2, engine::Prefs::GetInt(QualityManager::DeviceQualityLevelSettingsKey));
    EXPECT_EQ(4, engine::QualitySettings::GetQualityLevel());

    player.RunFrame(0.02);  // start
    EXPECT_FALSE(helper->fontStyle.hasBackground);
    EXPECT_EQ(24, helper->fontStyle.fontSize);
    EXPECT_FLOAT_EQ(1.0f, helper->fontStyle.textColor.r);
    EXPECT_FLOAT_EQ(0.0f, helper->fontStyle.textColor.g);

    // The index is 4 here and level 0 would make it 0, so an unchanged 4 proves that the manager
    // noticed the destroyed component and did not call through its old pointer.
    player.GetWorld().DestroyImmediate(node);
    quality.ApplyQualitySettings(0);  // the target is gone: nothing
    EXPECT_EQ(4, engine::QualitySettings::GetQualityLevel());
}

TEST_F(QualityManagerTest, FrameRateIsClampedAndRenderScaleTruncatedToTwoDecimals) {
    // Requests are limited to 30 through 60. Neighbouring rows expect different rates, so a call
    // that did nothing would be caught.
    const std::pair<int, int> rates[] = {{144, 60}, {15, 30}, {50, 50}, {120, 60}, {10, 30}};
    for (const auto& [asked, set] : rates) {
        QualityManager::Instance().SetFrameRate(asked);
        EXPECT_EQ(set, engine::Application::TargetFrameRate()) << asked;
    }

    struct ScaleCase {
        float min, max;
        bool autoScale;
        int target, width;
        float expected;
    };
    // The scale is target / width cut to two decimals and then held between min and max: 700 /
    // 1080 = 0.648 gives 0.64, where rounding would give 0.65. 100 / 1080 = 0.09 is raised to 0.3,
    // and 2000 / 1080 = 1.85 is lowered to 0.8. Without autoScale the result is min, whatever the
    // target.
    const ScaleCase scales[] = {
        {0.6f, 1.0f, true, 900, 1200, 0.75f},    {0.5f, 1.0f, true, 700, 1080, 0.64f},
        {0.5f, 1.0f, true, 720, 1440, 0.5f},     {0.5f, 1.0f, true, 720, 1080, 0.66f},
        {0.3f, 1.0f, true, 100, 1080, 0.3f},     {0.5f, 0.8f, true, 2000, 1080, 0.8f},
        {0.55f, 1.0f, false, 2000, 1080, 0.55f},
    };
    for (const ScaleCase& c : scales) {
        SCOPED_TRACE(testing::Message() << c.target << "/" << c.width);
        engine::Screen::SetResolution(c.width, 600);
        log_.Clear();
        QualityManager::Instance().ChangeRenderScale(c.min, c.max, c.autoScale, c.target);
        EXPECT_NEAR(c.expected, engine::RenderPipeline::RenderScale(), 1e-6);
        EXPECT_TRUE(log_.Contains(", Screen.width = " + std::to_string(c.width) + ", Screen.height = 600"));
        EXPECT_TRUE(log_.Contains("====> renderScale : "));
    }
}

}  // namespace
}  // namespace QV
