// The chat input field with the native mobile field stand-in on its object, driven frame by frame.

#include "widgets/text/QVInputField.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/MobileInput.h"
#include "frame/tests/RunScript.h"
#include "widgets/chat/EmojiFilter.h"
#include "widgets/wrap_Widgets.h"

namespace QV {
namespace {

// The world shared by the input field tests. Both listeners capture this and write into its
// vectors, so a FieldWorld must stay at one address and outlive the last notification; the tests
// keep it as a local for that reason.
struct FieldWorld {
    explicit FieldWorld(bool withNative = true) {
        engine::Log::SetConsoleEnabled(false);
        node = engine::Node::Create("Chat");
        if (withNative) native = node->AddComponent<engine::MobileInputField>();
        field = node->AddComponent<QVInputField>();
        field->onValueChanged.AddListener([this](const std::string& t) { changes.push_back(t); });
        field->onSubmit.AddListener([this](const std::string& t) { submits.push_back(t); });
    }
    engine::Player player;
    engine::Node* node = nullptr;
    engine::MobileInputField* native = nullptr;
    QVInputField* field = nullptr;
    std::vector<std::string> changes, submits;
};

// Focus is lost on deactivation only when both flags are false; either flag alone is enough to
// keep it. A new world for each row keeps a flag from one row out of the next.
TEST(QVInputFieldTest, AnEmojiPanelOrTheNativeInputKeepsTheFocusOnAnOutsideTap) {
    struct Case {
        bool emoji, mobile, keepsFocus;
    };
    const Case cases[] = {
        {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "emoji " << c.emoji << " mobile " << c.mobile);
        FieldWorld w;
        w.field->ActivateInputField();
        w.field->SetEmojiActive(c.emoji);
        w.field->SetMobileInputActive(c.mobile);
        w.field->DeactivateInputField();
        EXPECT_EQ(c.keepsFocus, w.field->IsFocused());
    }
}

// The field's mobileInputActive flag follows the native input's shown state, and both text setters
// forward to it while it is shown. While it is hidden, a new text is still recorded as the last
// pushed one, but what the native input holds stays as it was: "later" against "hey".
TEST(QVInputFieldTest, TheNativeFieldSetsMobileInputActiveAndReceivesTheText) {
    FieldWorld w;
    EXPECT_EQ(w.native, w.field->mobileInputField.Get());
    w.native->Show();
    EXPECT_TRUE(w.field->mobileInputActive());
    w.field->SetText("hi");
    EXPECT_EQ("hi", w.native->NativeText());
    w.field->SetTextWithoutNotify("hey");
    EXPECT_EQ("hey", w.native->NativeText());
    w.native->Hide();
    EXPECT_FALSE(w.field->mobileInputActive());
    w.field->SetText("later");
    EXPECT_EQ("hey", w.native->NativeText());  // not forwarded while hidden
    EXPECT_EQ("later", w.native->LastPushedText());
}

// Each row types into the shown native input, runs one frame and compares both sides. The field
// builds its own text from the native one, and the native input is corrected whenever the result
// differs, so the two texts end up equal in every row.
TEST(QVInputFieldTest, NativeTextIsRebuiltPerCharacterAndPushedBackWhenItDiffers) {
    struct Case {
        const char* what;
        std::string typed;
        QVInputField::LineType lineType;
        // 0 stands for no limit, as the rows with 0 keep their full text.
        int limit;
        bool refuseX;
        std::string text;        // the field's text after the frame
        std::string nativeText;  // what the native input then holds
        bool submitted;
    };
    using L = QVInputField::LineType;
    // The literal with code 3 is split because a hex escape would otherwise take the following b
    // as another digit. In the pair row the limit is 3: a and b use two units, the emoji needs two
    // more, and 4 exceeds 3, so the emoji is dropped whole instead of being cut in half. In the
    // submit row the carriage return ends the reading, so "cd" never reaches the field.
    const Case cases[] = {
        {"plain", "hello", L::SingleLine, 0, false, "hello", "hello", false},
        {"3 and 13 are line feeds",
         "a\x03"
         "b\rc",
         L::MultiLineNewline, 0, false, "a\nb\nc", "a\nb\nc", false},
        {"refused characters dropped", "xaxb", L::SingleLine, 0, true, "ab", "ab", false},
        {"cut to the limit", "abcdef", L::SingleLine, 4, false, "abcd", "abcd", false},
        {"a pair counts two units", "ab\xF0\x9F\x98\x80", L::SingleLine, 3, false, "ab", "ab", false},
        {"enter in a single line submits", "ab\rcd", L::SingleLine, 0, false, "ab", "ab", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldWorld w;
        w.field->lineType = c.lineType;
        w.field->SetCharacterLimit(c.limit);
        if (c.refuseX)
            w.field->onValidateInput = [](const std::string&, int, char32_t ch) {
                // Returning 0 refuses the character; another value is the character to insert.
                return ch == 'x' ? 0 : ch;
            };
        w.native->Show();
        w.field->ActivateInputField();
        w.native->Type(c.typed);
        w.player.RunFrame(0.02);
        EXPECT_EQ(c.text, w.field->GetText());
        EXPECT_EQ(c.nativeText, w.native->NativeText());
        // One notification for the whole frame, carrying the final text, even though the text is
        // rebuilt character by character.
        EXPECT_EQ(std::vector<std::string>{c.text}, w.changes);
        EXPECT_EQ(c.submitted, !w.submits.empty());
        EXPECT_EQ(!c.submitted, w.field->IsFocused());
        // The next frame finds the two equal: nothing changes, the caret follows the native one.
        const int pushes = w.native->PushCount();
        // Types the same text again with the caret at 1, so the caret is the only difference the
        // frame can find. The field is activated again because the submitting row has lost its
        // focus by now.
        w.native->Type(w.native->NativeText(), 1);
        w.field->ActivateInputField();
        w.player.RunFrame(0.02);
        EXPECT_EQ(pushes, w.native->PushCount());
        EXPECT_EQ(1, w.field->CaretPosition());
        EXPECT_EQ(1u, w.changes.size());
    }
}

// An active field ignores text typed into a hidden native input. With readOnly set the direction
// turns round: the typed text is not taken, and the field's own text replaces it in the native
// input.
TEST(QVInputFieldTest, NothingIsReadFromAHiddenNativeInputAndReadOnlyFieldsPushTheirText) {
    FieldWorld w;
    w.field->ActivateInputField();
    w.native->Type("typed");
    w.player.RunFrame(0.02);
    EXPECT_EQ("", w.field->GetText());

    w.field->SetText("fixed");
    w.field->readOnly = true;
    w.native->Show();
    w.native->Type("typed");
    w.player.RunFrame(0.02);
    EXPECT_EQ("fixed", w.field->GetText());
    EXPECT_EQ("fixed", w.native->NativeText());
}

TEST(QVInputFieldTest, TheEmojiRegisterFiltersNativeText) {
    // The filter's state is static and outlives a test, so it is reset before use here and cleared
    // again at the end, keeping the filter out of later tests.
    WChat::EmojiFilter::HasInit = false;
    // U+1F600..U+1F64F refused, U+1F600 itself allowed.
    WChat::EmojiFilter::InitEmojiArray("\xF0\x9F\x98\x80", {0, 1, 0xF6, 0x00, 0, 1, 0xF6, 0x4F});
    FieldWorld w;
    w.node->AddComponent<WChat::EmojiFilterRegister>();
    w.player.RunFrame(0.02);
    w.native->Show();
    w.field->ActivateInputField();
    // Holds one character from the refused range and the one allowed exception, so the test sees a
    // removal and a pass in the same frame.
    w.native->Type("a\xF0\x9F\x98\x81\xF0\x9F\x98\x80");
    w.player.RunFrame(0.02);
    EXPECT_EQ("a\xF0\x9F\x98\x80", w.field->GetText());
    EXPECT_EQ("a\xF0\x9F\x98\x80", w.native->NativeText());
    WChat::EmojiFilter::HasInit = false;
    WChat::EmojiFilter::FilterList.reset();
    WChat::EmojiFilter::emojiUnicodeList.clear();
}

TEST(QVInputFieldTest, ScriptsReadAndSetTheFieldAndItsFlags) {
    FieldWorld w;
    // Declared after the world and so destroyed before it: the script's reference to the field
    // goes away first.
    binding::LuaEnv env;
    RegisterWidgetsScriptClasses(env);
    env.Global().Set("field", w.field);
    test::RunScript(env, R"(
        field.characterLimit = 3
        field.text = "abcdef"
        assert(field.text == "abc", field.text)
        field:SetTextWithoutNotify("xy")
        field:ActivateInputField()
        field.emojiActive = true
        field:DeactivateInputField()
        assert(field.isFocused and field.emojiActive and not field.mobileInputActive)
        field.mobileInputField:Show()
        assert(field.mobileInputActive and field.mobileInputField.isShown)
    )");
    // The limit of 3 cuts "abcdef" before listeners hear of it, and SetTextWithoutNotify adds no
    // second entry.
    EXPECT_EQ(std::vector<std::string>{"abc"}, w.changes);
    EXPECT_EQ("xy", w.native->LastPushedText());
}

}  // namespace
}  // namespace QV
