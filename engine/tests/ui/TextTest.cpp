/*
 * Checks the text components: counting in UTF-16 units, the two kinds of input field with their
 * events, typing filters and length limit, and the material and layout data of rich text. Setting
 * text from code and typing take different routes. Typed characters need focus and pass a hook or
 * the content type's rule and then the limit, while code sets the text directly and can choose to
 * raise no event. Listeners in the tests record what they hear, so both missing and surplus events
 * are caught.
 */
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "engine/ui/RichText.h"

namespace engine {
namespace {

class TextTest : public testing::Test {
  protected:
    template <typename T>
    T* Make() {
        // Each call makes a new node without a parent, so components made in one test do not share
        // a node.
        return RectTransform::CreateNode("t")->AddComponent<T>();
    }
    Player player;
};

// A prefix holds whole characters and at most the given number of units. A cut of 1 before a
// two-unit character therefore gives an empty string, not half a pair, and a cut beyond the end
// gives the whole text.
TEST(Utf16Test, LengthsAndPrefixesCountUtf16Units) {
    struct Case {
        const char* text;
        int length;
        int cut;
        const char* prefix;
    };
    // The split literals are needed: a hex escape takes in all hex digits that follow, so a letter
    // b straight after it would become part of the number.
    const Case cases[] = {
        {"", 0, 3, ""},
        {"abc", 3, 2, "ab"},
        {"x\xE4\xB8\xAD\xE6\x96\x87", 3, 2, "x\xE4\xB8\xAD"},  // x, two CJK characters
        {"\xF0\x9F\x98\x80z", 3, 1, ""},                       // a character above U+FFFF is two units
        {"\xF0\x9F\x98\x80z", 3, 2, "\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         3, 2, "a\xFF"},  // a stray byte counts one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.length, Utf16Length(c.text));
        EXPECT_EQ(c.prefix, Utf16Prefix(c.text, c.cut));
    }
}

TEST_F(TextTest, SetTextNotifiesChangesOnlyAndWithoutNotifyStaysQuiet) {
    // Both kinds run through their common base, so they must behave alike.
    for (InputFieldBase* field : {static_cast<InputFieldBase*>(Make<InputField>()),
                                  static_cast<InputFieldBase*>(Make<RichInputField>())}) {
        std::vector<std::string> seen;
        field->onValueChanged.AddListener([&](const std::string& s) { seen.push_back(s); });
        field->SetText("a");
        field->SetText("a");
        field->SetTextWithoutNotify("b");
        field->SetText("c");
        // The repeated "a" changes nothing and "b" is set quietly. The "c" is compared with the
        // quiet "b", so it counts as a change.
        EXPECT_EQ((std::vector<std::string>{"a", "c"}), seen);
        EXPECT_EQ("c", field->GetText());
    }
}

TEST_F(TextTest, TheFieldShowsItsTextInItsLabelAndThePlaceholderWhileEmpty) {
    RichInputField* field = Make<RichInputField>();
    RichText* label = RectTransform::CreateNode("label", field->GetNode())->AddComponent<RichText>();
    Text* hint = RectTransform::CreateNode("hint", field->GetNode())->AddComponent<Text>();
    field->textComponent = label;
    field->placeholder = hint;
    field->SetText("hello");
    EXPECT_EQ("hello", label->GetText());
    // The placeholder is shown and hidden by switching its whole node on and off.
    EXPECT_FALSE(hint->GetNode()->ActiveSelf());
    // Leaving out the event must not leave out the display: the label and the placeholder still
    // follow.
    field->SetTextWithoutNotify("");
    EXPECT_EQ("", label->GetText());
    EXPECT_TRUE(hint->GetNode()->ActiveSelf());

    InputField* plain = Make<InputField>();
    Text* plainLabel = RectTransform::CreateNode("label", plain->GetNode())->AddComponent<Text>();
    plain->textComponent = plainLabel;
    plain->SetText("x");
    EXPECT_EQ("x", plainLabel->GetText());
}

TEST_F(TextTest, TypedInputGoesThroughTheHookOrContentTypeThenTheLimit) {
    struct Case {
        const char* what;
        InputContentType type;
        int limit;
        bool upperHook;
        const char* typed;
        const char* shown;
    };
    // A limit of 0 means no limit. An integer takes a minus sign only at the start, so "-1a2-"
    // leaves "-12", and a decimal takes one point. In the limit case "ab" uses two of three units
    // and the next character needs two more. It is refused, and the "c" behind it does not slip
    // into the free unit.
    const Case cases[] = {
        {"standard", InputContentType::Standard, 0, false, "a1-\xE4\xB8\xAD", "a1-\xE4\xB8\xAD"},
        {"integer", InputContentType::IntegerNumber, 0, false, "-1a2-", "-12"},
        {"decimal", InputContentType::DecimalNumber, 0, false, "1.2.3", "1.23"},
        {"alphanumeric", InputContentType::Alphanumeric, 0, false, "a b_1", "ab1"},
        {"pin", InputContentType::Pin, 0, false, "12ab3", "123"},
        {"limit in UTF-16 units", InputContentType::Standard, 3, false,
         "ab\xF0\x9F\x98\x80"
         "c",
         "ab"},
        {"the hook replaces the rule", InputContentType::IntegerNumber, 0, true, "ab1", "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RichInputField* field = Make<RichInputField>();
        field->SetContentType(c.type);
        field->SetCharacterLimit(c.limit);
        if (c.upperHook)
            field->onValidateInput = [](const std::string&, int, char32_t ch) -> char32_t {
                // Returning 0 refuses the character. The field's type is integer here, yet letters
                // pass and the digit is dropped, which shows that the hook is asked in place of
                // the type's rule.
                return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : 0;
            };
        int events = 0;
        field->onValueChanged.AddListener([&](const std::string&) { ++events; });
        EXPECT_FALSE(field->ProcessTyped(c.typed)) << "no focus, no typing";
        field->ActivateInputField();
        field->ProcessTyped(c.typed);
        EXPECT_EQ(c.shown, field->GetText());
        // Counts the whole typed string as one insertion, however many characters it holds or
        // loses.
        EXPECT_EQ(1, events) << "one event per insertion";
    }
}

TEST_F(TextTest, HookSeesTheTextAndInsertionIndexInUtf16Units) {
    RichInputField* field = Make<RichInputField>();
    field->SetTextWithoutNotify("\xE4\xB8\xAD");
    std::vector<int> indices;
    field->onValidateInput = [&](const std::string&, int index, char32_t ch) {
        indices.push_back(index);
        return ch;
    };
    field->ActivateInputField();
    field->ProcessTyped("ab");
    // The character already there is three bytes in UTF-8 but one UTF-16 unit, so the first index
    // is 1, not 3. The second call sees the first letter already inserted.
    EXPECT_EQ((std::vector<int>{1, 2}), indices);
}

TEST_F(TextTest, HookMayReplaceTheTextWithoutEvents) {
    // A hook that drops the last unit and refuses: the shortened text stays, with no change event, whether
    // the unit came in the same insertion or an earlier one.
    for (const bool sameInsertion : {true, false}) {
        SCOPED_TRACE(sameInsertion);
        RichInputField* field = Make<RichInputField>();
        // Both passes reach "abx" before the exclamation mark arrives: one types the x in the same
        // call, the other starts with it.
        field->SetTextWithoutNotify(sameInsertion ? "ab" : "abx");
        field->onValidateInput = [field](const std::string& text, int, char32_t ch) -> char32_t {
            if (ch != '!') return ch;
            // Changes the field from inside its own insertion. The field has to go on from the
            // shortened text and not write back the copy it was working on. Cutting one byte
            // equals cutting one unit because the text is plain ASCII.
            field->SetTextWithoutNotify(text.substr(0, text.size() - 1));
            return 0;
        };
        int events = 0;
        field->onValueChanged.AddListener([&](const std::string&) { ++events; });
        field->ActivateInputField();
        // The result tells whether the text differs from what it was before the call. From "ab"
        // through "abx" and back to "ab" is no change, while "abx" to "ab" is one, though neither
        // raises an event.
        EXPECT_EQ(!sameInsertion, field->ProcessTyped(sameInsertion ? "x!" : "!"));
        EXPECT_EQ("ab", field->GetText());
        EXPECT_EQ(0, events);
        // An ordinary character afterwards shows that the insertion point followed the shortened
        // text and that events work again.
        field->ProcessTyped("c");
        EXPECT_EQ("abc", field->GetText());
        EXPECT_EQ(1, events);
    }
}

TEST_F(TextTest, LoweringTheLimitCutsTheTextAndNotifies) {
    InputField* field = Make<InputField>();
    field->SetText("abcdef");
    std::string seen;
    field->onValueChanged.AddListener([&](const std::string& s) { seen = s; });
    field->SetCharacterLimit(4);
    EXPECT_EQ("abcd", field->GetText());
    EXPECT_EQ("abcd", seen);
    // The limit also holds for text set from code, not just for typing.
    field->SetText("123456");
    EXPECT_EQ("1234", field->GetText());
}

TEST_F(TextTest, SubmitRaisesSubmitThenEndEditAndDropsFocus) {
    RichInputField* field = Make<RichInputField>();
    std::vector<std::string> calls;
    field->onSubmit.AddListener([&](const std::string& s) { calls.push_back("submit " + s); });
    field->onEndEdit.AddListener([&](const std::string& s) { calls.push_back("end " + s); });
    field->SetText("go");
    field->ActivateInputField();
    EXPECT_TRUE(field->IsFocused());
    // Submitting ends the edit as well, so both events carry the same text and the submit
    // listeners hear it first.
    field->Submit();
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ((std::vector<std::string>{"submit go", "end go"}), calls);
    // Focus is already gone, so this call must do nothing. Otherwise listeners would hear the end
    // of the same edit twice.
    field->DeactivateInputField();
    EXPECT_EQ(2u, calls.size()) << "no end edit without focus";

    field->interactable = false;
    field->ActivateInputField();
    EXPECT_FALSE(field->IsFocused()) << "a field that cannot be used takes no focus";
}

TEST_F(TextTest, CaretColourIsCustomOnceSet) {
    RichInputField* field = Make<RichInputField>();
    EXPECT_FALSE(field->CustomCaretColor());
    field->SetCaretColor({1, 0, 0, 1});
    EXPECT_TRUE(field->CustomCaretColor());
    EXPECT_EQ(glm::vec4(1, 0, 0, 1), field->CaretColor());
}

// Asking for the font material makes a private copy on first use, so one text can be altered
// without touching others that share the original. GetMaterial gives the copy once there is one,
// else the shared material, else the default.
TEST_F(TextTest, FontMaterialIsAnOwnCopyOfTheSharedOne) {
    RichText* text = Make<RichText>();
    RichText* other = Make<RichText>();
    EXPECT_EQ(nullptr, text->FontMaterial()) << "nothing to copy";
    EXPECT_EQ(Graphic::DefaultGraphicMaterial(), text->GetMaterial());

    Material shared("font sdf", "TextSDF");
    shared.SetFloat("_Gray", 0.0f);
    text->SetFontSharedMaterial(&shared);
    other->SetFontSharedMaterial(&shared);
    EXPECT_EQ(&shared, text->GetMaterial());
    const int dirty = text->MaterialDirtyCount();
    Material* own = text->FontMaterial();
    ASSERT_NE(nullptr, own);
    EXPECT_NE(&shared, own);
    EXPECT_EQ(own, text->FontMaterial()) << "made once";
    // Two calls to FontMaterial lie between the counts, and only the one that made the copy marks
    // the material dirty.
    EXPECT_EQ(dirty + 1, text->MaterialDirtyCount());
    own->SetFloat("_Gray", 1.0f);
    EXPECT_EQ(1.0f, text->GetMaterial()->GetFloat("_Gray"));
    EXPECT_EQ(0.0f, shared.GetFloat("_Gray")) << "the shared material and other texts keep theirs";
    EXPECT_EQ(0.0f, other->GetMaterial()->GetFloat("_Gray"));
    EXPECT_FALSE(other->HasOwnFontMaterial());

    // This is the same pointer as before, and even so the private copy with its changed value is
    // given up.
    text->SetFontSharedMaterial(&shared);
    EXPECT_FALSE(text->HasOwnFontMaterial()) << "a new shared material drops the copy";
}

TEST_F(TextTest, PackageTextKeepsItsLayoutRecordsAndPreset) {
    RichText* text = Make<RichText>();
    ColorGradient preset("gold", {1, 0.8f, 0, 1});
    text->SetColorGradientPreset(&preset);
    text->SetMargin({1, 2, 3, 4});
    text->linkInfo.push_back({"item:7", "[Sword]", 4, 7});
    text->characterInfo.push_back({'a', 0, {0, 0, 0}, {0, 10, 0}, {8, 10, 0}, {8, 0, 0}, true});
    EXPECT_EQ(&preset, text->ColorGradientPreset());
    EXPECT_EQ(glm::vec4(1, 2, 3, 4), text->Margin());
    EXPECT_EQ("item:7", text->linkInfo[0].linkId);
    // The third of the four points in the record is the top-right one, so they run clockwise from
    // the bottom left.
    EXPECT_EQ(glm::vec3(8, 10, 0), text->characterInfo[0].topRight);
}

}  // namespace
}  // namespace engine
