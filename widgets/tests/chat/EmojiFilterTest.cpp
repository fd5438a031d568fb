// The emoji filter's tables and its verdicts on typed UTF-16 units, the register on a real field, and the
// keyboard helper's insertion under the limit.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeObject.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "frame/tests/root/AllocationProbe.h"
#include "widgets/chat/EmojiFilter.h"
#include "widgets/chat/KeyboardHelper.h"

namespace QV::test {
namespace {

using WChat::EmojiFilter;

// 8 bytes per range: begin and end code points, big-endian.
std::vector<uint8_t> Ranges(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    // The range 0x2600 to 0x27BF becomes the bytes 00 00 26 00 00 00 27 BF, the highest byte of
    // each code point first.
    std::vector<uint8_t> bytes;
    for (const auto& [begin, end] : ranges)
        for (const uint32_t cp : {begin, end})
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(cp >> shift));
    return bytes;
}

// Validates a whole character as typed: a pair's high surrogate first (always passing), then its low one.
char32_t Type(std::u16string& text, char32_t cp) {
    int pos = static_cast<int>(text.size());
    // Code points up to 0xFFFF take a single UTF-16 unit, so one call to Validate settles them.
    if (cp <= 0xFFFF) {
        const char16_t r = EmojiFilter::Validate(text, pos, static_cast<char16_t>(cp));
        // Validate returns the unit to insert, or 0 to refuse it. Inserting is left to the caller,
        // as an input field would do it.
        if (r != 0) text.insert(static_cast<size_t>(pos), 1, r);
        return r;
    }
    // For U+1F600 the offset is 0xF600: its upper bits 0x3D give the high surrogate 0xD83D, and
    // its lower ten bits 0x200 give the low surrogate 0xDE00.
    const char16_t high = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    EXPECT_EQ(high, EmojiFilter::Validate(text, pos, high));
    // The high half has to be in the text before the low one is judged, because Validate finds the
    // first half of the pair there.
    text.insert(static_cast<size_t>(pos), 1, high);
    ++pos;
    const char16_t low = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    const char16_t r = EmojiFilter::Validate(text, pos, low);
    if (r != 0) {
        text.insert(static_cast<size_t>(pos), 1, r);
        return cp;
    }
    // Nothing is erased here: on a refused low surrogate Validate itself takes the pending high
    // one out of the text.
    return 0;
}

// The filter's tables are static and shared by the whole process, so they are emptied both before
// and after each test. Without the second reset, suites that run later would start with leftover
// tables.
class EmojiFilterTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        EmojiFilter::HasInit = false;
        EmojiFilter::FilterList.reset();
        EmojiFilter::emojiUnicodeList.clear();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(EmojiFilterTest, TablesAreReadOnceAndShortTailsIgnored) {
    std::u16string text = u"ab";
    EXPECT_EQ(U'\u2705', Type(text, U'\u2705')) << "everything passes before the tables are read";

    // Two ranges of 8 bytes plus the 4 bytes added below make 20, and 20 / 8 leaves two whole
    // ranges. The last 4 bytes would be a begin without an end.
    std::vector<uint8_t> twenty = Ranges({{0x2600, 0x27BF}, {0x1F300, 0x1F5FF}});
    twenty.insert(twenty.end(), {0, 0, 0x30, 0});
    EmojiFilter::InitEmojiArray("", twenty);
    ASSERT_TRUE(EmojiFilter::FilterList.has_value());
    ASSERT_EQ(2u, EmojiFilter::FilterList->size());
    // The stored codes keep the four big-endian bytes of the input: 0x1F300 is 00 01 F3 00.
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 0xF3, 0}), (*EmojiFilter::FilterList)[1].BeginCode);
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 0xF5, 0xFF}), (*EmojiFilter::FilterList)[1].EndCode);

    // HasInit is already set, so neither the allowed emoji nor the range from A to Z is taken
    // over, and 'A' still passes below.
    EmojiFilter::InitEmojiArray("\u2705", Ranges({{0x41, 0x5A}}));
    EXPECT_EQ(2u, EmojiFilter::FilterList->size()) << "a second call changes nothing";
    EXPECT_TRUE(EmojiFilter::emojiUnicodeList.empty());
    EXPECT_EQ(U'A', Type(text, U'A'));
}

TEST_F(EmojiFilterTest, RangesCompareWholeCodePoints) {
    // The wider range comes second and starts lower than the first, so a verdict may not rest on
    // the first entry alone: U+27BF is refused by the second range.
    EmojiFilter::InitEmojiArray("", Ranges({{0x2610, 0x2720}, {0x2600, 0x27BF}}));
    struct Case {
        char32_t cp;
        bool refused;
    };
    // U+26F0 and U+26C5 lie inside although their last byte is above the end's.
    for (const Case c : {Case{0x26F0, true}, Case{0x26C5, true}, Case{0x2610, true}, Case{0x27BF, true},
                         Case{0x27C0, false}, Case{0x25FF, false}, Case{'a', false}}) {
        SCOPED_TRACE(static_cast<uint32_t>(c.cp));
        std::u16string text;
        EXPECT_EQ(c.refused ? 0 : c.cp, Type(text, c.cp));
    }
    // Clearing the flag lets the next InitEmojiArray call load a table again.
    EmojiFilter::HasInit = false;
    EmojiFilter::InitEmojiArray("", Ranges({{0x2610, 0x2720}}));
    std::u16string text;
    // U+2721 is one past the new end. It lay inside the earlier range up to 0x27BF, so its passing
    // also shows that the new table replaced the old one instead of adding to it.
    EXPECT_EQ(U'\u2721', Type(text, U'\u2721'));
}

TEST_F(EmojiFilterTest, UnsortedOverlappingAndReplacedRangesAreAllHonoured) {
    // Out of order, overlapping, touching, one reversed (it matches nothing) and one of the wrong width.
    EmojiFilter::InitEmojiArray(
        "\xE2\x9C\x85",
        Ranges({{0x2700, 0x27BF}, {0x41, 0x45}, {0x2650, 0x2710}, {0x46, 0x48}, {0x60, 0x50}}));
    // The codes here are 3 bytes long instead of 4. Read as numbers they would cover the digits
    // 0x30 to 0x39, yet '5' passes below, so such an entry refuses nothing.
    EmojiFilter::FilterList->push_back({{0, 0, 0x30}, {0, 0, 0x39}});
    // The list was edited in place, so the filter is told about it. Assigning a whole new list or
    // resetting it, as done further down, takes effect without this call.
    EmojiFilter::TablesChanged();
    struct Case {
        char32_t cp;
        bool refused;
    };
    // The overlapping ranges together refuse 0x2650 to 0x27BF, and the touching ones 0x41 to 0x48,
    // 'A' to 'H'. U+2705 passes because it is on the allowed list, while its neighbour U+2706 is
    // refused. 0x55 lies between the reversed bounds and passes.
    for (const Case c : {Case{0x2650, true}, Case{0x2705 + 1, true}, Case{0x27BF, true}, Case{0x264F, false},
                         Case{0x2705, false}, Case{'A', true}, Case{'H', true}, Case{'I', false},
                         Case{0x55, false}, Case{'5', false}}) {
        SCOPED_TRACE(static_cast<uint32_t>(c.cp));
        std::u16string text;
        EXPECT_EQ(c.refused ? 0 : c.cp, Type(text, c.cp));
    }
    // A new list is searched from then on.
    EmojiFilter::FilterList = std::vector<WChat::FilterRangeInfo>{{{0, 0, 0, 'x'}, {0, 0, 0, 'z'}}};
    std::u16string text;
    EXPECT_EQ(0, Type(text, U'y'));
    // 'A' was refused by the earlier list, so its passing shows that nothing of that list is still
    // searched.
    EXPECT_EQ(U'A', Type(text, U'A'));
    // Without a list there is nothing to refuse, the same state as before the tables are read.
    EmojiFilter::FilterList.reset();
    EXPECT_EQ(U'y', Type(text, U'y'));
}

TEST_F(EmojiFilterTest, PairsAreJudgedWholeAndARefusedPairLeavesNoHalf) {
    // Allowed: U+1F600 (a pair), U+2705, and "a" with two combining marks, an element longer than 8 bytes
    // that no longer stops the list.
    EmojiFilter::InitEmojiArray(
        "\xF0\x9F\x98\x80"
        "a\xCC\x81\xCC\x82"
        "\xE2\x9C\x85",
        Ranges({{0x1F600, 0x1F64F}, {0x2700, 0x27BF}}));
    EXPECT_TRUE(EmojiFilter::HasInit);
    ASSERT_EQ(3u, EmojiFilter::emojiUnicodeList.size());
    // An allowed element may span several code points, stored at 4 bytes each: "a" and its two
    // marks make 12.
    EXPECT_EQ(12u, EmojiFilter::emojiUnicodeList[1].size());

    std::u16string text = u"hi";
    EXPECT_EQ(U'\U0001F600', Type(text, U'\U0001F600'));
    EXPECT_EQ(U'\u2705', Type(text, U'\u2705'));
    EXPECT_EQ(u"hi\U0001F600\u2705", text);

    // Taken before the append, so one is added: the text has 5 units, the pending surrogate makes
    // 6, and pos ends up right behind it.
    int pos = static_cast<int>(text.size()) + 1;
    text += u'\xD83D';  // U+1F601's high surrogate, pending
    EXPECT_EQ(0, EmojiFilter::Validate(text, pos, u'\xDE01'));
    EXPECT_EQ(u"hi\U0001F600\u2705", text);
    // Validate changes both the text and the position it is given: the refusal takes one unit out
    // and moves pos back from 6 to 5.
    EXPECT_EQ(static_cast<int>(text.size()), pos);
}

TEST_F(EmojiFilterTest, ValidateAllocatesNothing) {
    EmojiFilter::InitEmojiArray("\xF0\x9F\x98\x80", Ranges({{0x1F600, 0x1F64F}, {0x2600, 0x27BF}}));
    std::u16string text = u"abc\xD83D";
    // The capacity is reserved before counting starts, so growth of the string itself cannot add
    // to the count.
    text.reserve(32);
    QVFramework::test::AllocationCount count;
    int pos = 4;
    // The three calls build on each other. An allowed low surrogate leaves the text alone, so
    // 0xD83D is still there to pair with the refused one, which removes it and moves pos to 3,
    // where 'x' is then judged.
    EXPECT_EQ(u'\xDE00', EmojiFilter::Validate(text, pos, u'\xDE00'));
    EXPECT_EQ(0, EmojiFilter::Validate(text, pos, u'\xDE01'));
    EXPECT_EQ(u'x', EmojiFilter::Validate(text, pos, u'x'));
    EXPECT_EQ(0u, count.Count());
}

class ChatFieldTest : public EmojiFilterTest {
  protected:
    // Each call makes a new node and field, but their listeners share one counter, so tests set
    // events back to 0 before they measure.
    engine::RichInputField* Field() {
        engine::Node* node = engine::Node::Create("Input");
        auto* field = node->AddComponent<engine::RichInputField>();
        field->onValueChanged.AddListener([this](const std::string&) { ++events; });
        return field;
    }
    engine::Player player;
    int events = 0;
};

TEST_F(ChatFieldTest, RegisterFiltersTheFieldOnItsObject) {
    EmojiFilter::InitEmojiArray("\xF0\x9F\x98\x80", Ranges({{0x1F600, 0x1F64F}}));
    engine::RichInputField* field = Field();
    auto* filter = field->GetNode()->AddComponent<WChat::EmojiFilterRegister>();
    // The register is given no field; after this frame it holds the one on its own node.
    player.RunFrame(0.02);
    ASSERT_EQ(field, filter->inputField.Get());
    field->ActivateInputField();
    field->ProcessTyped(
        "a\xF0\x9F\x98\x80\xF0\x9F\x98\x81"
        "b");
    EXPECT_EQ(
        "a\xF0\x9F\x98\x80"
        "b",
        field->GetText());
    // A keyboard that sends a pair unit by unit: the high surrogate waits in the field, then the refused pair
    // takes it out again without change events.
    events = 0;
    // These three bytes are the lone surrogate 0xD83D in UTF-8 form, and the next three are
    // 0xDE01, together U+1F601, which lies in the refused range.
    field->ProcessTyped("\xED\xA0\xBD");
    EXPECT_EQ(1, events);
    field->ProcessTyped("\xED\xB8\x81");
    EXPECT_EQ(
        "a\xF0\x9F\x98\x80"
        "b",
        field->GetText());
    EXPECT_EQ(1, events);
}

TEST_F(ChatFieldTest, EmojiGoInUnderTheLimitWithChangeEvents) {
    struct Case {
        const char* what;
        int limit;
        const char* emoji;
        int position;
        bool accepted;
        const char* shown;
    };
    // The text already has 7 units. A surrogate pair would make 9 and is refused whole, while
    // U+2705 is one unit despite its three UTF-8 bytes and fills the limit of 8. A limit of 0
    // means none.
    const Case cases[] = {
        {"a pair would pass the limit", 8, "\xF0\x9F\x98\x80", 0, false, "abcdefg"},
        {"one unit fits", 8, "\xE2\x9C\x85", 3, true,
         "abc\xE2\x9C\x85"
         "defg"},
        {"no limit", 0, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, true,
         "abcdefg\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::RichInputField* field = Field();
        field->SetCharacterLimit(c.limit);
        field->SetTextWithoutNotify("abcdefg");
        events = 0;
        EXPECT_EQ(c.accepted, WChat::KeyboardHelper::HandleQVInputEmoji(*field, c.emoji, c.position));
        EXPECT_EQ(c.shown, field->GetText());
        // A refused insertion leaves the text as it was and raises no event; an accepted one
        // raises a single event even for two emoji.
        EXPECT_EQ(c.accepted ? 1 : 0, events);
    }
    engine::RichInputField* field = Field();
    field->SetTextWithoutNotify("\xF0\x9F\x98\x80");
    EXPECT_TRUE(WChat::KeyboardHelper::HandleInputEmoji(*field, "x", 2)) << "positions count UTF-16 units";
    EXPECT_EQ("\xF0\x9F\x98\x80x", field->GetText());
    // The text now has 3 units, so position 4 lies past its end and throws instead of being
    // clamped.
    EXPECT_THROW(WChat::KeyboardHelper::HandleInputEmoji(*field, "x", 4), std::out_of_range);
}

TEST_F(ChatFieldTest, KeyboardHeightOffAndroidIsZeroWithAnError) {
    engine::LogCapture log;
    // No Android player class is registered here, so the lookup fails. The helper logs that and
    // returns 0; the exception does not reach the caller.
    EXPECT_EQ(0.0f, WChat::KeyboardHelper::GetKeyboardHeight(true));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "java.lang.ClassNotFoundException"));
}

TEST_F(ChatFieldTest, KeyboardHeightIsTheDisplayLessTheVisibleFramePlusTheInput) {
    // A fake Android player: its view's visible frame is `visible` high, the input dialog's decor view 120.
    int visible = 1080;
    auto decor = std::make_shared<engine::NativeObject>("android.view.View");
    decor->AddMethod("getHeight",
                     [](const engine::NativeArgs&) { return engine::NativeValue{int32_t{120}}; });
    auto window = std::make_shared<engine::NativeObject>("android.view.Window");
    window->AddMethod("getDecorView",
                      [decor](const engine::NativeArgs&) { return engine::NativeValue{decor}; });
    auto dialog = std::make_shared<engine::NativeObject>("android.app.Dialog");
    dialog->AddMethod("getWindow",
                      [window](const engine::NativeArgs&) { return engine::NativeValue{window}; });
    auto view = std::make_shared<engine::NativeObject>("android.view.View");
    // The caller passes in a rectangle to be filled, which the fake does by giving it a height
    // method. That method reads `visible` by reference, so changing the variable later changes the
    // next measurement.
    view->AddMethod("getWindowVisibleDisplayFrame", [&visible](const engine::NativeArgs& args) {
        auto rect = engine::NativeObjectArg(args, 0);
        rect->AddMethod("height",
                        [&visible](const engine::NativeArgs&) { return engine::NativeValue{visible}; });
        return engine::NativeValue{};
    });
    // The player leads to both measurements: through its view to the visible frame, and through
    // the dialog, its window and decor view to the input's height of 120.
    auto player = std::make_shared<engine::NativeObject>("engine.Player");
    player->AddMethod("getView", [view](const engine::NativeArgs&) { return engine::NativeValue{view}; });
    player->AddMethod("getSoftInputDialog",
                      [dialog](const engine::NativeArgs&) { return engine::NativeValue{dialog}; });
    auto activity = std::make_shared<engine::NativeObject>("android.app.Activity");
    activity->AddMethod("getPlayer",
                        [player](const engine::NativeArgs&) { return engine::NativeValue{player}; });
    engine::NativeClass android(WChat::KeyboardHelper::kAndroidPlayerClass);
    // The static activity field is the entry point from which the whole chain of fakes is reached.
    android.AddStaticField(std::string(engine::NativeBridge::kCurrentActivityField), activity);
    engine::NativeBridge::RegisterClass(std::move(android));
    engine::NativeClass rect("android.graphics.Rect");
    // The rectangle's class needs a constructor because the rectangle handed to the view is
    // created through the bridge.
    rect.SetConstructor([](const engine::NativeArgs&) {
        return std::make_shared<engine::NativeObject>("android.graphics.Rect");
    });
    engine::NativeBridge::RegisterClass(std::move(rect));
    engine::Screen::SetResolution(1920, 1080);

    EXPECT_EQ(0.0f, WChat::KeyboardHelper::GetKeyboardHeight(false)) << "hidden: the frame fills the display";
    visible = 680;
    // The display is 1080 high and 680 of it stays visible, leaving 400; asking for the input as
    // well adds its 120 and gives 520.
    EXPECT_EQ(400.0f, WChat::KeyboardHelper::GetKeyboardHeight(false));
    EXPECT_EQ(520.0f, WChat::KeyboardHelper::GetKeyboardHeight(true));
    // Registered classes outlive the test, so they are removed; the test for platforms without
    // Android relies on the lookup failing.
    engine::NativeBridge::Clear();
}

}  // namespace
}  // namespace QV::test
