/*
 * Tests two log classes that share a name in different namespaces. QV::QVLog filters its lines by
 * a level and can put an object's name in front; QVFramework::QVLog can put a time stamp in front.
 * Both write to engine::Log, where a LogCapture collects the lines that the tests compare. Level
 * and clock are static, so the fixture saves the level, pins the clock and undoes both changes.
 */
#include "frame/log/QVLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace {

using engine::LogType;

// Console off, the level and clock put back after each test.
class LogFixture : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        savedLevel_ = QV::QVLog::LogType();
        using namespace std::chrono;
        // Day 31 cannot pass for a month, and hour 23 needs a 24-hour clock, so a stamp with
        // swapped or wrapped parts does not match.
        const local_seconds fixed = local_days{year{2024} / 12 / 31} + hours{23} + minutes{59} + seconds{58};
        QVFramework::QVLog::SetClock([fixed] { return fixed; });
    }
    void TearDown() override {
        QV::QVLog::SetLogType(savedLevel_);
        QVFramework::QVLog::SetClock(nullptr);
        engine::Log::SetConsoleEnabled(true);
    }

    engine::LogCapture capture_;

  private:
    int savedLevel_ = 2;
};

using QVLogTest = LogFixture;
using QVFrameworkQVLogTest = LogFixture;

TEST_F(QVLogTest, LevelGatesInformationAndWarningsButNeverErrors) {
    struct LevelCase {
        int level;
        size_t infos, warnings, errors;
    };
    // Information needs level 3 or more, warnings 2 or more. Each has three calls below; errors
    // have three plus the two asserts that fail, which makes 5 at every level.
    const LevelCase cases[] = {{0, 0, 0, 5}, {1, 0, 0, 5}, {2, 0, 3, 5}, {3, 3, 3, 5}, {4, 3, 3, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        capture_.Clear();
        QV::QVLog::SetLogType(c.level);
        QV::QVLog::Info("info");
        QV::QVLog::Log("log");
        QV::QVLog::InfoFormat("info {0}", 1);
        QV::QVLog::Warning("warning");
        QV::QVLog::LogWarning("log warning");
        QV::QVLog::WarningFormat("warning {0}", 2);
        QV::QVLog::Error("error");
        QV::QVLog::LogError("log error");
        QV::QVLog::ErrorFormat("error {0}", 3);
        QV::QVLog::LogAssert(false, "assert");
        QV::QVLog::LogAssert(true, "not written");
        QV::QVLog::LogAssert(false, "assert again");
        EXPECT_EQ(c.infos, capture_.Count(LogType::Log));
        EXPECT_EQ(c.warnings, capture_.Count(LogType::Warning));
        EXPECT_EQ(c.errors, capture_.Count(LogType::Error));
        EXPECT_FALSE(capture_.Contains("not written"));
    }
}

TEST_F(QVLogTest, LinesCarryTheirFormattedTextAndContext) {
    QV::QVLog::SetLogType(3);
    engine::Object hero("Hero");
    QV::QVLog::Info("[AppMain] RestartGame", &hero);
    QV::QVLog::WarningFormat("[ResMgr:LoadAsync] {0}", "assets/x.prefab");
    QV::QVLog::ErrorFormat("{0:D3}", 7);
    const auto lines = capture_.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("<Hero> [AppMain] RestartGame", lines[0].text);
    EXPECT_EQ("[ResMgr:LoadAsync] assets/x.prefab", lines[1].text);
    EXPECT_EQ("007", lines[2].text);

    // A text that does not fit its argument throws to the caller, but only when the line would be written.
    EXPECT_THROW(QV::QVLog::ErrorFormat("{1}", 0), QVFramework::FormatException);
    // At level 2 an information line is dropped before its text is formatted, so the bad {1} goes
    // unnoticed until the level is raised.
    QV::QVLog::SetLogType(2);
    EXPECT_NO_THROW(QV::QVLog::InfoFormat("{1}", 0));
}

TEST_F(QVFrameworkQVLogTest, StampsFormattedLinesAndLeavesBareMessagesAsTheyAre) {
    using QVFramework::QVLog;
    const std::string stamp = "[12/31/2024 23:59:58] : ";
    // Without arguments an Error keeps its braces and gets no stamp; with arguments it is
    // formatted and stamped.
    QVLog::Error("plain {0}");
    QVLog::Error("v={0}", 5);
    // An empty span still picks the formatting form, so the line is stamped and {{}} becomes {}.
    QVLog::Error("empty list {{}}", std::span<const QVFramework::FormatArg>());
    // A bare Warning is stamped, unlike a bare Error, yet its {0} is left alone.
    QVLog::Warning("w {0}");
    QVLog::Warning("w={0},{1}", "a", 2.5);
    QVLog::Debug("never written");
    QVLog::Debug("d={0}", true);
    // A leading bool is the condition for writing, not an argument for the text.
    QVLog::Debug(false, "not printed {0}", 1);
    QVLog::Debug(true, "printed {{}}");
    QVLog::LogAssert(true, "held {0}", 1);
    QVLog::LogAssert(false, "failed {0}", 2);

    struct Expected {
        LogType type;
        std::string text;
    };
    // Eleven calls give eight lines: the bare Debug, the Debug with false and the assert that
    // holds leave none.
    const std::vector<Expected> expected = {
        {LogType::Error, "plain {0}"},
        {LogType::Error, stamp + "v=5"},
        {LogType::Error, stamp + "empty list {}"},
        {LogType::Warning, stamp + "w {0}"},
        {LogType::Warning, stamp + "w=a,2.5"},
        {LogType::Log, stamp + "d=True"},
        {LogType::Log, stamp + "printed {}"},
        {LogType::Error, stamp + "failed 2"},
    };
    const auto lines = capture_.Lines();
    ASSERT_EQ(expected.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(expected[i].type, lines[i].type);
        EXPECT_EQ(expected[i].text, lines[i].text);
    }
    EXPECT_THROW(QVLog::Warning("{0} {1}", 1), QVFramework::FormatException);
}

TEST_F(QVFrameworkQVLogTest, BothLogsAreSafeFromFourThreads) {
    QV::QVLog::SetLogType(3);
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                QVFramework::QVLog::Warning("t{0} n{1}", t, i);
                // The number runs from 0 to 799 over all threads without repeating, so each line
                // is unique and a lost one makes the set smaller.
                QV::QVLog::InfoFormat("info {0}", t * kLines + i);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::set<std::string> warnings;
    std::set<std::string> infos;
    // Whatever is not a warning lands in infos, so a stray line of another type would spoil that
    // count.
    for (const auto& line : capture_.Lines())
        (line.type == LogType::Warning ? warnings : infos).insert(line.text);
    EXPECT_EQ(4u * kLines, warnings.size());
    EXPECT_EQ(4u * kLines, infos.size());
    EXPECT_TRUE(warnings.count("[12/31/2024 23:59:58] : t3 n199"));
}

}  // namespace
