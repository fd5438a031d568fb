/*
 * Covers reading pointer scripts and replaying them into the input state. Text is parsed into
 * named blocks of steps, where a step has a frame, an action and a position. A parsed script is
 * installed, a block is started by name, and frames run by the player then apply the steps that
 * are due, after which the tests read the pointer back from Input. The installed script and the
 * input state are reached through static calls and outlast a test, so the replay fixture clears
 * both.
 */
#include "engine/ui/events/InputReplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/ui/Input.h"
#include "engine/ui/events/InputScript.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

using Action = InputStep::Action;

TEST(InputScriptTest, ReadsNamedBlocksOfSteps) {
    InputScript::Error error;
    // Mixes both line endings, a comment, an empty line, leading blanks, a tab and runs of spaces,
    // none of which may change the steps read. Numbers may be negative, fractional or in exponent
    // form: 1e2 gives 100.
    const auto script = InputScript::Parse(
        "# pointer script\r\n"
        "block press\n"
        "0 move 640 360\n"
        "\n"
        "  1\tdown 640.5   -360\n"
        "1 up 0 0\r\n"
        "block empty\n"
        "block drag.2\n"
        "5 down 1e2 2\n",
        &error);
    ASSERT_TRUE(script) << error.line << ": " << error.message;
    ASSERT_NE(nullptr, script->Block("press"));
    // Two steps share frame 1 and keep their written order; frames may repeat but not go back.
    EXPECT_EQ((std::vector<InputStep>{{0, Action::Move, {640.0f, 360.0f}},
                                      {1, Action::Down, {640.5f, -360.0f}},
                                      {1, Action::Up, {0.0f, 0.0f}}}),
              *script->Block("press"));
    // A block with no steps is found and empty, whereas an unknown name gives null.
    ASSERT_NE(nullptr, script->Block("empty"));
    EXPECT_TRUE(script->Block("empty")->empty());
    EXPECT_EQ((std::vector<InputStep>{{5, Action::Down, {100.0f, 2.0f}}}), *script->Block("drag.2"));
    EXPECT_EQ(nullptr, script->Block("missing"));
}

TEST(InputScriptTest, AMalformedLineFailsTheReadWithItsLineNumber) {
    struct Case {
        const char* what;
        std::string text;
        int line;
    };
    const std::string longName(65, 'a');
    const Case cases[] = {
        {"step before a block", "# c\n0 down 1 1\n", 2},
        {"unknown action", "block a\n0 down 1 1\n1 tap 1 1\n", 3},
        {"too few words", "block a\n0 down 1\n", 2},
        {"too many words", "block a\n0 down 1 1 1\n", 2},
        {"negative frame", "block a\n-1 down 1 1\n", 2},
        {"frame beyond the bound", "block a\n1000001 down 1 1\n", 2},
        {"fractional frame", "block a\n1.5 down 1 1\n", 2},
        {"frames going back", "block a\n3 down 1 1\n2 up 1 1\n", 3},
        {"coordinate not a number", "block a\n0 down x 1\n", 2},
        {"coordinate with trailing text", "block a\n0 down 1px 1\n", 2},
        {"coordinate out of range", "block a\n0 down 1 1e9\n", 2},
        {"infinite coordinate", "block a\n0 down inf 1\n", 2},
        {"block without a name", "block\n", 1},
        {"block name with a space", "block a b\n", 1},
        {"block name with a slash", "block a/b\n", 1},
        {"block name too long", "block " + longName + "\n", 1},
        {"second block of a name", "block a\nblock b\nblock a\n", 3},
        {"line too long", "block a\n#" + std::string(300, 'x') + "\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so a line number or message from the previous one cannot pass
        // for this one's.
        InputScript::Error error;
        EXPECT_FALSE(InputScript::Parse(c.text, &error));
        EXPECT_EQ(c.line, error.line);
        EXPECT_FALSE(error.message.empty());
    }
}

TEST(InputScriptTest, LoadRefusesMissingAndOversizedFiles) {
    testsupport::TempFolder folder;
    InputScript::Error error;
    EXPECT_FALSE(InputScript::Load(folder.Path() / "missing.input", &error));
    // The failure concerns the file as a whole, so there is no line to report and 0 stands for
    // that.
    EXPECT_EQ(0, error.line);
    // One byte over the limit and made of empty lines, which the parser accepts, so size is the
    // one reason left to refuse it.
    const auto big = folder.Write("big.input", std::string(InputScript::kMaxFileBytes + 1, '\n'));
    EXPECT_FALSE(InputScript::Load(big, &error));
    EXPECT_EQ(0, error.line);
    const auto good = folder.Write("good.input", "block a\n0 down 1 2\n");
    const auto script = InputScript::Load(good, &error);
    ASSERT_TRUE(script);
    EXPECT_EQ(1u, script->Block("a")->size());
}

class InputReplayTest : public testing::Test {
  protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override {
        // Without this the script would still be installed in the next test, and the one that
        // expects "no pointer script" would depend on the order of the tests.
        InputReplay::Uninstall();
        Input::Reset();
    }
    void Install(std::string_view text) {
        InputScript::Error error;
        auto script = InputScript::Parse(text, &error);
        // A failed ASSERT returns from this helper, not from the test calling it, so the test
        // would carry on with no new script installed.
        ASSERT_TRUE(script) << error.message;
        InputReplay::Install(std::make_shared<const InputScript>(std::move(*script)));
    }
    // What the frame's updates see of the pointer, one entry per frame run.
    std::string RunFrames(int frames) {
        std::string seen;
        for (int i = 0; i < frames; ++i) {
            player.RunFrame(i % 2 == 0 ? 0.001 : 2.5);  // the frame length must not matter
            const glm::vec2 p = Input::MousePosition();
            seen += std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
            // Down and up show for the frame in which they happen, held for as long as the button
            // is pressed: a press lasting two frames reads "DH" and then "H". Positions are cut to
            // whole numbers, so the scripts here use whole ones.
            if (Input::GetMouseButtonDown(0)) seen += "D";
            if (Input::GetMouseButtonUp(0)) seen += "U";
            if (Input::GetMouseButton(0)) seen += "H";
            seen += " ";
        }
        return seen;
    }
    Player player;
};

TEST_F(InputReplayTest, StepsApplyFramesAfterTheCallThatStartsTheBlock) {
    Install("block press\n0 move 5 6\n1 down 10 20\n3 up 11 21\nblock other\n0 down 1 1\n");
    RunFrames(3);  // the block's frames count from the call, not from the first frame
    EXPECT_TRUE(InputReplay::Replay("press"));
    EXPECT_TRUE(InputReplay::IsReplaying());
    // Frame 2 has no step, so the position and the held button carry over from frame 1. The
    // release comes in frame 3, and frame 4 shows the pointer resting where the block left it.
    EXPECT_EQ("5,6 10,20DH 10,20H 11,21U 11,21 ", RunFrames(5));
    EXPECT_FALSE(InputReplay::IsReplaying());
}

TEST_F(InputReplayTest, StepsOfOneFrameApplyInOrderAndANewBlockStopsTheOld) {
    Install("block tap\n0 down 1 1\n0 up 2 2\nblock long\n0 down 3 3\n5 up 3 3\n");
    EXPECT_TRUE(InputReplay::Replay("tap"));
    // Press and release fall in one frame, so both edges are seen, the button is not held, and the
    // later position wins.
    EXPECT_EQ("2,2DU ", RunFrames(1));
    EXPECT_TRUE(InputReplay::Replay("long"));
    EXPECT_EQ("3,3DH 3,3H ", RunFrames(2));
    EXPECT_TRUE(InputReplay::Replay("tap"));  // the long block's release never comes
    // The long block had run its frames 0 and 1, so its release at frame 5 would fall in the
    // fourth of these six. If the old block were still running, "3,3U" would appear there.
    EXPECT_EQ("2,2DU 2,2 2,2 2,2 2,2 2,2 ", RunFrames(6));
}

TEST_F(InputReplayTest, AnUnknownBlockOrNoScriptIsRefusedWithAWarning) {
    LogCapture log;
    EXPECT_FALSE(InputReplay::Replay("press"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "no pointer script"));
    Install("block press\n0 down 1 1\n");
    // Block names are matched with their case, so "Press" does not find "press".
    EXPECT_FALSE(InputReplay::Replay("Press"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "no block \"Press\""));
    EXPECT_FALSE(InputReplay::IsReplaying());
    // A refused replay leaves the pointer as Reset left it.
    EXPECT_EQ("0,0 ", RunFrames(1));
}

}  // namespace
}  // namespace engine
