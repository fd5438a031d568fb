// The adaptive text aid reacting to its text frame by frame, and the timeline binding by stream name.

#include <gtest/gtest.h>

#include <string>

#include "engine/content/EngineComponents.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/timeline/TimelineDirector.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "frame/base/FrameHooks.h"
#include "frame/presentation/LanguageManager.h"
#include "widgets/InstallWidgets.h"
#include "widgets/aid/ColorSwitchAid.h"
#include "widgets/aid/MultiLanguageSwitchAid.h"
#include "widgets/aid/TextAdaptiveAid.h"
#include "widgets/aid/TextFilterByteLength.h"
#include "widgets/aid/TextFilterCountFormat.h"
#include "widgets/aid/TimelineBindingAid.h"
#include "widgets/support/TimeLineUtil.h"

namespace QV::NR {
namespace {

class TextAidsTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void Frame() { player_.RunFrame(0.02); }
    // A package text on a rectangle 70 wide with its aid; fields set before the aid is made.
    TextAdaptiveAid* MakeAid(TextAdaptiveAid::Type type) {
        engine::Node* node = engine::RectTransform::CreateNode("Text");
        engine::RectTransform::Of(node)->SetSizeDelta({70.0f, 30.0f});
        // The text is added before the aid, which takes the RichText of its node as tmp. At font
        // size 22 a full-width character counts as 22 wide, the unit behind the widths expected
        // below.
        text_ = node->AddComponent<engine::RichText>();
        text_->SetFontSize(22.0f);
        auto* aid = node->AddComponent<TextAdaptiveAid>();
        aid->adaptType = type;
        return aid;
    }
    float Width() const { return engine::RectTransform::Of(text_->GetNode())->GetRect().width; }

    engine::Player player_;
    engine::LogCapture log_;
    engine::RichText* text_ = nullptr;
};

TEST_F(TextAidsTest, WidthFitSizesTheRectangleByHalfWidthAscii) {
    TextAdaptiveAid* aid = MakeAid(TextAdaptiveAid::Type::WidthFit);
    // The limit is compared with the number of characters, while the width comes from their
    // weight, half for ASCII and one for Chinese. "abcdef" weighs only 3 but has six characters,
    // over the limit of 5, so it gets 5 * 22 = 110.
    aid->maxCharCount = 5;
    EXPECT_EQ(text_, aid->tmp.Get());
    struct Case {
        std::string text;
        float width;
    };
    const Case cases[] = {
        {"abc", 44.0f},      // weight 1.5, rounded up to 2
        {"abcdef", 110.0f},  // more than the maximum: 5
        {"a中", 110.0f},     // fewer than three units: unchanged
        {"中文字", 66.0f},
    };
    // The cases build on each other: "a中" is too short to resize anything, so the 110 expected for
    // it is the width left by "abcdef".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        text_->SetText(c.text);
        Frame();
        EXPECT_EQ(c.width, Width());
        // The length is counted in UTF-16 units, not bytes: "中文字" gives 3, though its UTF-8 form
        // has nine bytes.
        EXPECT_EQ(static_cast<int>(engine::Utf16Length(c.text)), aid->len);
    }
    // Four ASCII letters weigh 2, so the width is 2 * 22 plus the margins 3 and 5, 52 in all. The
    // two nines belong to the top and bottom and must not be added.
    text_->SetMargin({3.0f, 9.0f, 5.0f, 9.0f});
    text_->SetText("xyzw");
    Frame();
    EXPECT_EQ(3.0f + 5.0f + 44.0f, Width()) << "the left and right margins are added";
    // With fitInRange off, eight letters leave the width at 52 instead of taking the capped 5 * 22
    // + 8 = 118.
    aid->fitInRange = false;
    text_->SetText("abcdefgh");
    Frame();
    EXPECT_EQ(52.0f, Width());
}

TEST_F(TextAidsTest, LineRangeRewritesTheTextAndSettlesOnTheNextFrame) {
    TextAdaptiveAid* aid = MakeAid(TextAdaptiveAid::Type::LineRange);
    aid->maxLine = 3;
    aid->countOfPerLine = 2;
    // The first case shows a line break inserted after four letters, the second that a typed "/n"
    // turns into a real line break.
    const std::pair<std::string, std::string> cases[] = {{"abcdefg", "abcd\nefg"}, {"x/ny", "x\ny"}};
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        text_->SetText(in);
        Frame();
        EXPECT_EQ(out, text_->GetText());
        // The rewrite changes the text's length, from 7 to 8 in the first case and from 4 to 3 in
        // the second, so the aid sees its own output as a new text. This second frame shows that
        // the output is left as it is and that len catches up with it.
        Frame();
        EXPECT_EQ(out, text_->GetText());
        EXPECT_EQ(static_cast<int>(out.size()), aid->len);
    }
    EXPECT_EQ(70.0f, Width()) << "the width is WidthFit's alone";
    // A new text of the same length is not seen: the aid reacts to length changes.
    text_->SetText("abc");
    // "abc" has three characters, as has the "x\ny" before it, so the aid's stored length still
    // fits.
    Frame();
    EXPECT_EQ("abc", text_->GetText());
    // A limit of zero lines leaves room for nothing and empties the text. "abcd" is one character
    // longer than the text before, which is what gets the aid to react.
    aid->maxLine = 0;
    text_->SetText("abcd");
    Frame();
    EXPECT_EQ("", text_->GetText());
    // Two frames run with the negative limit, and the single warning counted below shows that it
    // is not repeated on each of them.
    aid->maxLine = -1;
    text_->SetText("abcdef");
    Frame();
    Frame();
    EXPECT_EQ("abcdef", text_->GetText()) << "a negative maxLine is left alone";
    EXPECT_EQ(1u, log_.Count(engine::LogType::Warning));
}

TEST_F(TextAidsTest, CountFormatFilterShortensOnlyTextsLongerThanItsLength) {
    auto* filter = engine::Node::Create("Count")->AddComponent<TextFilterCountFormat>();
    // The default length is 4. Longer texts lose their last three characters for K, six for M or
    // nine for B, cut and not rounded: "56789" becomes "56K". Characters are counted without
    // checking for digits, so the Chinese text is cut too. Thirteen characters are beyond the last
    // unit and come back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"4321", "4321"},
        {"56789", "56K"},
        {"12345678", "12M"},
        {"98765432109", "98B"},
        {"中文中文中", "中文K"},
        {"1234567890123", "1234567890123"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(out, filter->Filter(in));
    }
    // With length 6, six characters are not longer than the limit and stay. Seven are, and
    // dropping six of them gives "1M".
    filter->length = 6;
    EXPECT_EQ("123456", filter->Filter("123456"));
    EXPECT_EQ("1M", filter->Filter("1234567"));
}

TEST_F(TextAidsTest, CountFormatPollsItsNodesTextsEachFrame) {
    engine::Node* node = engine::Node::Create("Count");
    auto* label = node->AddComponent<engine::Text>();
    auto* rich = node->AddComponent<engine::RichText>();
    node->AddComponent<TextFilterCountFormat>();
    struct Case {
        std::string rich, label;
        std::string richAfter, labelAfter;
    };
    const Case cases[] = {
        {"123456", "x", "123K", "123K"},               // the package text is read and both are written
        {"1234K", "x", "1234K", "x"},                  // ends with "K": left
        {"1234", "x", "1234", "x"},                    // not longer than the length
        {"1234567890123", "x", "1234567890123", "x"},  // no unit for it: left
    };
    // Both texts are set anew for each case, so a label still reading "x" shows that nothing was
    // written. The "1234K" case matters because the aid polls its own output: at five characters
    // it is over the limit, and without the check of the ending it would be shortened again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rich);
        rich->SetText(c.rich);
        label->SetText(c.label);
        Frame();
        EXPECT_EQ(c.richAfter, rich->GetText());
        EXPECT_EQ(c.labelAfter, label->GetText());
    }
    engine::Node* plain = engine::Node::Create("Plain");
    // A node without a RichText has its plain Text read and written instead.
    auto* only = plain->AddComponent<engine::Text>();
    plain->AddComponent<TextFilterCountFormat>();
    only->SetText("98765432109");
    Frame();
    EXPECT_EQ("98B", only->GetText());
}

TEST_F(TextAidsTest, ByteLengthFilterFillsTheFieldsByteCount) {
    engine::Node* node = engine::Node::Create("Input");
    auto* field = node->AddComponent<engine::RichInputField>();
    auto* filter = node->AddComponent<TextFilterByteLength>();
    EXPECT_EQ("{ByteLength}/30", filter->Filter("{ByteLength}/30")) << "without a field, unchanged";
    filter->text = field;
    // A Chinese character counts as two bytes here, not the three of UTF-8, so one letter and two
    // such characters make 5.
    field->SetText("x中文");
    EXPECT_EQ("5/30", filter->Filter("{ByteLength}/30"));
    field->SetText("ab中");
    // Each marker in the text is replaced, not just the first.
    EXPECT_EQ("4/20 4", filter->Filter("{ByteLength}/20 {ByteLength}"));
    EXPECT_EQ("no marker", filter->Filter("no marker"));
    field->SetText("");
    // An empty field counts as 0, and a marker without its closing brace is ordinary text.
    EXPECT_EQ("0{ByteLength", filter->Filter("{ByteLength}{ByteLength"));
}

TEST_F(TextAidsTest, BindingAidBindsOutputsByNameAndLaterEqualNamesWin) {
    engine::TimelineAsset timeline("show");
    engine::TimelineTrack* hero = timeline.AddOutput("Hero");
    engine::TimelineTrack* heroAgain = timeline.AddOutput("Hero");
    engine::TimelineTrack* camera = timeline.AddOutput("Camera");
    engine::TimelineTrack* other = timeline.AddOutput("Other");
    engine::Node* stage = engine::Node::Create("Stage");
    auto* director = stage->AddComponent<engine::TimelineDirector>();
    director->SetPlayableAsset(&timeline);
    engine::Object keep("kept");
    // Bound in advance to an object that is in no list, so the test can tell an output left alone
    // from one that was cleared.
    director->SetGenericBinding(other, &keep);

    engine::Node* holder = engine::Node::Create("Holder");
    auto* aid = holder->AddComponent<TimelineBindingAid>();
    aid->Bind(director);  // an empty list binds nothing
    EXPECT_EQ(nullptr, director->GetGenericBinding(hero));
    engine::Node* first = engine::Node::Create("Hero", holder);
    engine::Node* cam = engine::Node::Create("Camera", holder);
    engine::Node* second = engine::Node::Create("Hero", holder);
    // The list is worked through in order and each node is bound to the outputs that share its
    // name. Both "Hero" outputs first get the first node and are then overwritten by the second.
    aid->m_BindlingList = {first, cam, second};
    aid->Bind(director);
    EXPECT_EQ(second, director->GetGenericBinding(hero));
    EXPECT_EQ(second, director->GetGenericBinding(heroAgain));
    EXPECT_EQ(cam, director->GetGenericBinding(camera));
    EXPECT_EQ(&keep, director->GetGenericBinding(other));
    EXPECT_EQ(3u, aid->GetBindings().size());
    // Without a director or a timeline nothing happens.
    TimeLineUtil::SetAnimationTrack(nullptr, "Hero", first);
    // The aid still has three entries at this point, so this Bind gets as far as the director and
    // has to cope with its missing timeline.
    director->SetPlayableAsset(nullptr);
    aid->Bind(director);
}

TEST_F(TextAidsTest, BindingAidMovesItselfOrItsFirstChildKeepingLocalPlacement) {
    engine::Node* target = engine::Node::Create("Target");
    // The target stands away from the origin, so a move that kept the world position would change
    // the local one, and the comparisons below would notice.
    target->GetTransform().SetLocalPosition({100.0f, 0.0f, 0.0f});
    // An earlier child gives the later sibling index of 0 a meaning: the holder has to be placed
    // in front of it, not appended.
    engine::Node::Create("Existing", target);
    engine::Node* holder = engine::Node::Create("Holder");
    auto* aid = holder->AddComponent<TimelineBindingAid>();
    engine::Node* child = engine::Node::Create("Child", holder);
    child->GetTransform().SetLocalPosition({1.0f, 2.0f, 3.0f});
    child->GetTransform().SetLocalScale({2.0f, 2.0f, 2.0f});
    aid->SetFirstChildToParent(target);
    EXPECT_EQ(target, child->Parent());
    EXPECT_EQ(glm::vec3(1.0f, 2.0f, 3.0f), child->GetTransform().LocalPosition());
    EXPECT_EQ(glm::vec3(2.0f), child->GetTransform().LocalScale());
    aid->SetFirstChildToParent(target);  // no child left: nothing
    holder->GetTransform().SetLocalPosition({5.0f, 0.0f, 0.0f});
    // This moves the aid's own node rather than a child. It keeps its local x of 5, although under
    // the target that now lies at 105 in the world.
    aid->SetTransformToParentFirstPlace(target);
    EXPECT_EQ(target, holder->Parent());
    EXPECT_EQ(0, holder->GetTransform().SiblingIndex());
    EXPECT_EQ(glm::vec3(5.0f, 0.0f, 0.0f), holder->GetTransform().LocalPosition());
}

TEST_F(TextAidsTest, TemplatesCarryTheAidsFields) {
    // Engine components and widgets are registered before parsing, since the template names its
    // components by type.
    engine::RegisterEngineComponents();
    ASSERT_TRUE(InstallWidgets(engine::PackageSettings{}, nullptr));
    std::string error;
    // References are written as a node name, with a component type where one is needed, and may
    // point at children declared further down. An empty node name stands for the template's own
    // root, as the second binding shows.
    const auto tree = engine::Template::Parse(R"({"name": "Item", "components": [
          {"type": "RichText", "fields": {"text": "1234567"}},
          {"type": "TextFilterCountFormat", "fields": {"length": 6}},
          {"type": "MultiLanguageSwitchAid", "fields": {"index": 1, "multiLangs": [{"x": 3, "y": 1}, {"x": 4, "y": 9}],
            "text": {"node": "Label", "component": "Text"}}},
          {"type": "ColorSwitchAid", "fields": {"image": {"node": "Icon", "component": "Image"},
            "colors": [[1, 0, 0, 1], [0, 0, 1, 1]], "index": 1}},
          {"type": "TextAdaptiveAid", "fields": {"fitInRange": false, "minCharCount": 9}},
          {"type": "TimelineBindingAid", "fields": {"m_BindlingList": [{"node": "Hero"}, {"node": ""}]}}],
        "children": [{"name": "Hero"}, {"name": "Icon", "components": [{"type": "Image"}]},
                       {"name": "Label", "components": [{"type": "Text"}]}]})",
                                              "item", &error);
    ASSERT_NE(nullptr, tree) << error;
    engine::Node* item = engine::Instantiate(*tree);
    ASSERT_NE(nullptr, item);
    auto* languages = item->GetComponent<MultiLanguageSwitchAid>();
    ASSERT_NE(nullptr, languages);
    ASSERT_EQ(2u, languages->multiLangs.size());
    // The x and y of the template become the two numbers of a LangPair in that order.
    EXPECT_EQ((LangPair{4, 9}), languages->multiLangs[1]);
    EXPECT_EQ(1, languages->index);
    EXPECT_EQ(item->FindChild("Label")->GetComponent<engine::Text>(), languages->text.Get());
    auto* colours = item->GetComponent<ColorSwitchAid>();
    ASSERT_NE(nullptr, colours);
    EXPECT_EQ(item->FindChild("Icon")->GetComponent<engine::Image>(), colours->image.Get());
    EXPECT_EQ(9, item->GetComponent<TextAdaptiveAid>()->minCharCount);
    const auto bindings = item->GetComponent<TimelineBindingAid>()->GetBindings();
    ASSERT_EQ(2u, bindings.size());
    EXPECT_EQ(item->FindChild("Hero"), bindings[0].Get());
    EXPECT_EQ(item, bindings[1].Get());
    // Seven digits are over the template's length of 6, so the poll gives "1M". The same frame
    // applies colour index 1, the blue entry, to the icon.
    Frame();
    EXPECT_EQ("1M", item->GetComponent<engine::RichText>()->GetText())
        << "found at start, formatted next frame";
    EXPECT_EQ(glm::vec4(0, 0, 1, 1), item->FindChild("Icon")->GetComponent<engine::Image>()->Color());
    // Both are process-wide, so they are set back to empty before another test runs.
    FrameHooks::Current() = {};
    LanguageManager::SetTextLocalizationInit({});
}

}  // namespace
}  // namespace QV::NR
