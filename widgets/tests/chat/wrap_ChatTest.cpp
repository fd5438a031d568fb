// Scripts load the emoji tables, judge typed units, insert emoji into real fields and ask the keyboard's
// height, through a real interpreter.

#include <gtest/gtest.h>

#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "frame/tests/RunScript.h"
#include "widgets/chat/BulletChatView.h"
#include "widgets/chat/EmojiFilter.h"
#include "widgets/chat/KbrRotate.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

class ChatBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // The widget classes must be known to the interpreter before a script names them under QV.
        RegisterWidgetsScriptClasses(env);
        Reset();
    }
    void TearDown() override { Reset(); }
    // The filter's tables are static, so what one script loads would be seen by the next test.
    static void Reset() {
        WChat::EmojiFilter::HasInit = false;
        WChat::EmojiFilter::FilterList.reset();
        WChat::EmojiFilter::emojiUnicodeList.clear();
    }
    void Run(const std::string& chunk) { RunScript(env, chunk); }
    engine::Player player;
    engine::LogCapture log;
    // Declared last, so the interpreter and the references it holds go away before the player
    // does.
    binding::LuaEnv env;
};

TEST_F(ChatBindingTest, ScriptsLoadTheTablesAndJudgeTypedUnits) {
    // Lua strings cannot be changed in place, so Validate returns the unit, the text and the
    // position together. Positions count UTF-16 units: "hi" plus one surrogate ends at 3, though
    // the string has 5 bytes. At the end a list assigned from a table refuses 0x42 while HasInit
    // is false, so verdicts depend on the list and not on that flag.
    Run(R"(
        local F = QV.WChat.EmojiFilter
        assert(F.HasInit == false and F.FilterList == nil and F.defaultByteCount == 1)
        assert(F.Validate("ab", 2, 0x2705) == 0x2705, "everything passes before the tables")
        -- U+2610..U+2720 and U+1F600..U+1F64F refused, U+1F600 allowed; 4 stray bytes ignored.
        F.InitEmojiArray("\u{1F600}", "\0\0\x26\x10\0\0\x27\x20\0\1\xF6\0\0\1\xF6\x4F\0\0\0\0")
        assert(F.HasInit)
        assert(#F.FilterList == 2 and F.FilterList[2].EndCode == "\0\1\xF6\x4F")
        assert(#F.emojiUnicodeList == 1 and F.emojiUnicodeList[1] == "\0\1\xF6\0")
        assert(F.Validate("", 0, 0x26F0) == 0)
        assert(F.Validate("", 0, 0x2721) == 0x2721)
        -- a pair's high surrogate always passes; the allowed pair passes, a refused one takes its half back
        assert(F.Validate("hi", 2, 0xD83D) == 0xD83D)
        local ch, text, pos = F.Validate("hi\u{D83D}", 3, 0xDE00)
        assert(ch == 0xDE00 and text == "hi\u{D83D}" and pos == 3)
        ch, text, pos = F.Validate("hi\u{D83D}", 3, 0xDE01)
        assert(ch == 0 and text == "hi" and pos == 2, text)
        F.InitEmojiArray("", "\0\0\0\x41\0\0\0\x5A")
        assert(#F.FilterList == 2, "a second call changes nothing")
        F.HasInit = false
        F.FilterList = { { BeginCode = "\0\0\0\x41", EndCode = "\0\0\0\x5A" } }
        assert(F.Validate("", 0, 0x42) == 0 and F.Validate("", 0, 0x26F0) == 0x26F0)
    )");
}

TEST_F(ChatBindingTest, ScriptsInsertEmojiAndFilterARegisteredField) {
    engine::Node* node = engine::Node::Create("Input");
    auto* field = node->AddComponent<engine::RichInputField>();
    auto* filter = node->AddComponent<WChat::EmojiFilterRegister>();
    // With 7 units in the field and room for 8, a one-unit emoji fits and a surrogate pair does
    // not.
    field->SetCharacterLimit(8);
    field->SetTextWithoutNotify("abcdefg");
    int changes = 0;
    field->onValueChanged.AddListener([&](const std::string&) { ++changes; });
    env.Global().Set("field", field);
    env.Global().Set("filter", filter);
    // The frame lets the register pick up the field on its node, which the script then checks.
    player.RunFrame(0.02);
    // The tables are loaded after the insertions, so U+2705 goes in although the range loaded
    // later covers it. The position past the end arrives in Lua as an error that pcall can catch.
    Run(R"(
        local K = QV.WChat.KeyboardHelper
        assert(not K.HandleInputEmoji(field, "\u{1F600}", 0), "a pair would pass the limit of 8")
        assert(K.HandleQVInputEmoji(field, "\u{2705}", 3))
        assert(not pcall(K.HandleInputEmoji, field, "x", 9), "a position past the text is an error")
        assert(filter.inputField == field)
        QV.WChat.EmojiFilter.InitEmojiArray("", "\0\0\x26\0\0\0\x27\xBF")
        assert(K.GetKeyboardHeight(false) == 0)
    )");
    // U+2705 is still there after the tables were loaded: text already in the field is not judged
    // again.
    EXPECT_EQ(
        "abc\xE2\x9C\x85"
        "defg",
        field->GetText());
    // The refused pair and the failed position raise no event; the one accepted insertion does.
    EXPECT_EQ(1, changes);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "java.lang.ClassNotFoundException"));
    // The field is full at 8 units, so the limit is lifted; otherwise it, and not the filter,
    // could be what stops the typed text.
    field->SetCharacterLimit(0);
    field->ActivateInputField();
    field->ProcessTyped("\xE2\x9B\x85!");
    EXPECT_EQ(
        "abc\xE2\x9C\x85"
        "defg!",
        field->GetText())
        << "the registered filter refuses U+26C5";
}

TEST_F(ChatBindingTest, ScriptsRunBulletCommentsAndPauseThemWithOneBasedIndices) {
    // The view fills its lanes with copies of the template, which needs the component types
    // registered.
    engine::RegisterEngineComponents();
    engine::Node* root = engine::RectTransform::CreateNode("chat");
    engine::Node* content = engine::RectTransform::CreateNode("content", root);
    auto* rect = engine::RectTransform::Of(content);
    rect->SetAnchorMin({0, 1});
    rect->SetAnchorMax({0, 1});
    rect->SetPivot({0, 1});
    // One cell of 30 fits the height, so the view has a single lane and item 1 is the first to
    // appear.
    rect->SetSizeDelta({300, 30});
    engine::Node* cell = engine::RectTransform::CreateNode("cell");
    engine::RectTransform::Of(cell)->SetSizeDelta({60, 30});
    cell->AddComponent<engine::Button>();
    env.Global().Set("view", root->AddComponent<UIFramework::BulletChatView>());
    env.Global().Set("spinner", root->AddComponent<WChat::Support::KbrRotate>());
    env.Global().Set("content", content);
    env.Global().Set("cellTemplate", cell);
    // Defaults are checked before the script changes them. A callback property takes a function
    // but reads back as a boolean telling whether one is set. `shown` and `events` are globals
    // because the later chunks read them.
    Run(R"(
        assert(view.m_LineSpacing == 10 and view.m_BaseCellSpeed == 120 and view.m_BaseCellSpacing == 80)
        assert(spinner.Speed == 100)
        spinner.Speed = 0
        view.m_SpeedRandomRange = 0
        view.m_CellParentTrans = content
        view.m_CellGameObject = cellTemplate
        shown, events = {}, {}
        view.m_RefreshItemCallBack = function(c, index) shown[#shown + 1] = {c, index} end
        view.m_GetItemAdaptingSize = function(index) return 40 + index end
        view.m_OnItemPauseCallBack = function(index) events[#events + 1] = "pause " .. index end
        view.m_OnItemResumeCallBack = function(index) events[#events + 1] = "resume " .. index end
        assert(view.m_RefreshItemCallBack == true and view.m_RemoveItemCallBack == false)
        view:Init()
        assert(view.ChannelCount == 1 and view.m_CellObjectWidth == 60 and view.m_CellObjectHeight == 30)
        view:ShowList(2)
    )");
    // The table's length is copied into a global number that the loop below can read from C++.
    Run("shownCount = #shown");
    // A lane starts within its first second, so 200 frames of 0.05 s, 10 seconds in all, leave
    // ample time.
    for (int i = 0; i < 200 && env.Global().Get<int>("shownCount") < 1; ++i) {
        player.RunFrame(0.05);
        Run("shownCount = #shown");
    }
    Run(R"(
        assert(#shown == 1 and shown[1][2] == 1)
        clicked = shown[1][1]
    )");
    // The click goes through the copied cell's own button, so the pause callback runs in Lua from
    // a C++ event.
    env.Global().Get<engine::Node*>("clicked")->GetComponent<engine::Button>()->Click();
    // Resume reports the item that the click paused, with the same one-based index. DisposeAll
    // then drops the refresh callback but keeps the resume one, and Clear must still work after
    // it.
    Run(R"(
        view:Resume()
        assert(events[1] == "pause 1" and events[2] == "resume 1", table.concat(events, ","))
        view:DisposeAll()
        assert(view.m_RefreshItemCallBack == false and view.m_OnItemResumeCallBack == true)
        view:Clear()
    )");
}

}  // namespace
}  // namespace QV::test
