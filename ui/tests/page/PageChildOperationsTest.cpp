// The page child operations on real pages from the bundle: colours, texts through filters, inputs, buttons,
// toggles, sliders, images, visibility and structure, with their errors and tolerant forms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/Text.h"
#include "ui/page/PageManager.h"
#include "ui/tests/page/ChildOpsWorld.h"

namespace QV::test {
namespace {

using NR::PageError;
using NR::PageManager;

// Checks what each child operation does by calling the page manager with a page id and a child's
// path hash, then reading the engine component directly. Tests make their own children with Add,
// which enters them in the table of the page that the fixture's page field points to; a test that
// closes that page must assign id and page again before adding more. Failures show as a thrown
// PageError, a log line, or both, and a LogCapture must exist before the call it is to hear. The
// colour conversion is tested without a page because it is a static function.
class PageChildOperationsTest : public ChildOpsWorld {};

// Compares channel by channel with a small tolerance, since most channel values divided by 255
// have no exact float form. The index in the message is 0 for red through 3 for alpha.
void ExpectColor(glm::vec4 expected, glm::vec4 actual) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(expected[i], actual[i], 1e-6f) << "channel " << i;
}

TEST(PageColorTest, ColoursReadAsEightHexDigitsRRGGBBAA) {
    struct Case {
        int64_t value;
        std::optional<glm::vec4> colour;
    };
    // Each byte is divided by 255: 0x336699CC splits into 51, 102, 153 and 204, which gives 0.2,
    // 0.4, 0.6 and 0.8. Short values fill from the alpha end, so 255 is opaque black. The value is
    // 64 bits wide, which keeps 0xFFFFFFFF and -1 apart as inputs although both mean white, and
    // lets -2 be refused instead of wrapping to a near-white colour.
    const Case cases[] = {
        {0x336699CC, glm::vec4(0.2f, 0.4f, 0.6f, 0.8f)},
        {0xFF00FF, glm::vec4(0, 1, 0, 1)},  // six digits: red 0
        {0xFF0000FF, glm::vec4(1, 0, 0, 1)},
        {255, glm::vec4(0, 0, 0, 1)},
        {0, glm::vec4(0, 0, 0, 0)},
        {0xFFFFFFFF, glm::vec4(1, 1, 1, 1)},
        {-1, glm::vec4(1, 1, 1, 1)},  // every bit set
        {-2, std::nullopt},
        {0x100000000, std::nullopt},  // nine digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new capture for each case keeps one case's warning from counting against the next,
        // which matters for the check that a valid colour logs nothing.
        engine::LogCapture log;
        const std::optional<glm::vec4> got = PageManager::GetColorInt(c.value);
        // This has to be an ASSERT: the branch below dereferences both optionals after testing
        // only one of them.
        ASSERT_EQ(c.colour.has_value(), got.has_value());
        if (got) {
            ExpectColor(*c.colour, *got);
            EXPECT_TRUE(log.Lines().empty());
        } else {
            EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                                     "[PageManager] GetColorInt: " + std::to_string(c.value) +
                                         " is no 0xRRGGBBAA colour; the colour is kept"));
        }
    }
}

TEST_F(PageChildOperationsTest, SetColorTextRunsEveryFilterInOrderThenWritesEveryTextPart) {
    // One child carries all three kinds of text component, so a single call shows whether each of
    // them is written and not just the first one found.
    engine::Node* title = Add("Title");
    auto* label = title->AddComponent<engine::Text>();
    auto* rich = title->AddComponent<engine::RichText>();
    auto* field = title->AddComponent<engine::RichInputField>();
    title->AddComponent<BracketFilter>();
    title->AddComponent<UpperFilter>();
    std::vector<std::string> changes;
    field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });

    pages->SetColorText(id, Hash("Title"), 0xFF0000FF, "ab");
    EXPECT_EQ("[AB]", label->GetText()) << "bracket first, then upper case on its output";
    EXPECT_EQ("[AB]", rich->GetText());
    EXPECT_EQ("[AB]", field->GetText());
    // One call raises the field's change event once, with the filtered text; the raw "ab" does not
    // reach the listener.
    EXPECT_EQ((std::vector<std::string>{"[AB]"}), changes);
    ExpectColor({1, 0, 0, 1}, label->Color());
    ExpectColor({1, 0, 0, 1}, rich->Color());
    // The input field's colour is read through its caret, the part of the field that the colour
    // operations are checked on here.
    ExpectColor({1, 0, 0, 1}, field->CaretColor());

    // -1 keeps all three colours; so does SetTextContent and SetMins.
    pages->SetColorText(id, Hash("Title"), -1, "c");
    pages->SetTextContent(id, Hash("Title"), "d");
    EXPECT_EQ("[D]", rich->GetText());
    // The time is formatted first and then filtered like any other text: 3665 seconds become
    // 01:05, and the bracket filter makes that [01:05].
    pages->SetMins(id, Hash("Title"), 3665.0f);
    EXPECT_EQ("[01:05]", label->GetText());
    ExpectColor({1, 0, 0, 1}, label->Color());
    ExpectColor({1, 0, 0, 1}, rich->Color());
    ExpectColor({1, 0, 0, 1}, field->CaretColor());

    // A colour that is none keeps the colours and still sets the text.
    engine::LogCapture log;
    // The capture starts just before this call, so the single warning counted below belongs to -7.
    // The text still goes through the filters, which turn "e" into [E].
    pages->SetColorText(id, Hash("Title"), -7, "e");
    EXPECT_EQ("[E]", label->GetText());
    ExpectColor({1, 0, 0, 1}, label->Color());
    EXPECT_EQ(1u, log.Count(engine::LogType::Warning));

    // SetTextColor has no -1 rule: it sets all three.
    pages->SetTextColor(id, Hash("Title"), -1);
    ExpectColor({1, 1, 1, 1}, label->Color());
    ExpectColor({1, 1, 1, 1}, rich->Color());
    ExpectColor({1, 1, 1, 1}, field->CaretColor());
    pages->SetTextColor(id, Hash("Title"), 0x336699CC);
    ExpectColor({0.2f, 0.4f, 0.6f, 0.8f}, field->CaretColor());
}

TEST_F(PageChildOperationsTest, MinutesShowAsMinutesAndSeconds) {
    auto* label = Add("Clock")->AddComponent<engine::Text>();
    // 125 seconds are 2 minutes and 5 seconds. 3665 seconds are 61 minutes and 5 seconds, but
    // whole hours are dropped, so the display starts again at 01:05.
    const std::pair<float, const char*> cases[] = {{125.0f, "02:05"}, {3665.0f, "01:05"}, {0.0f, "00:00"}};
    for (const auto& [sec, shown] : cases) {
        pages->SetMins(id, Hash("Clock"), sec);
        EXPECT_EQ(shown, label->GetText()) << sec;
    }
}

TEST_F(PageChildOperationsTest, TextReadsAndInputWritesFallBackAndRunNoFilter) {
    // This child has no text or input component at all. Reads then give an empty string and writes
    // do nothing, so callers cannot tell a missing component from an empty text.
    Add("None");
    EXPECT_EQ("", pages->GetText(id, Hash("None")));
    EXPECT_EQ("", pages->GetInputFieldText(id, Hash("None")));
    pages->SetInputFieldText(id, Hash("None"), "lost");  // nothing, no error
    pages->SetTextContent(id, Hash("None"), "x");        // tolerant

    engine::Node* both = Add("Both");
    auto* rich = both->AddComponent<engine::RichText>();
    rich->SetText("package");
    EXPECT_EQ("package", pages->GetText(id, Hash("Both")));
    // The plain label is added after the rich one and is still the one read, so the choice goes by
    // component type and not by the order of adding.
    both->AddComponent<engine::Text>()->SetText("plain");
    EXPECT_EQ("plain", pages->GetText(id, Hash("Both"))) << "the plain label first";

    engine::Node* input = Add("Input");
    input->AddComponent<UpperFilter>();
    auto* plainField = input->AddComponent<engine::InputField>();
    pages->SetInputFieldText(id, Hash("Input"), "typed");
    EXPECT_EQ("typed", plainField->GetText()) << "no filter runs";
    EXPECT_EQ("typed", pages->GetInputFieldText(id, Hash("Input")));
    // Input fields have the opposite preference to labels: once a rich field is present it takes
    // both writes and reads, and the plain field keeps its old "typed".
    auto* richField = input->AddComponent<engine::RichInputField>();
    pages->SetInputFieldText(id, Hash("Input"), "again");
    EXPECT_EQ("again", richField->GetText()) << "the package field first";
    EXPECT_EQ("typed", plainField->GetText());
    EXPECT_EQ("again", pages->GetInputFieldText(id, Hash("Input")));

    std::vector<std::string> seen;
    // Both fields are on the child by now, and the listener lands on the rich one, the same field
    // that the text operations prefer.
    pages->SetOnTextInputChanged(id, Hash("Input"), [&](const std::string& s) { seen.push_back(s); });
    richField->SetText("new");
    EXPECT_EQ((std::vector<std::string>{"new"}), seen);
    // Listening is stricter than writing: SetInputFieldText ignores a child without a field, but
    // attaching a listener to one is an error.
    EXPECT_THROW(pages->SetOnTextInputChanged(id, Hash("None"), {}), PageError);
}

TEST_F(PageChildOperationsTest, BadIdsUnknownChildrenAndMissingComponentsFailAndChangeNothing) {
    auto* label = Add("Label")->AddComponent<engine::Text>();
    label->SetText("kept");
    // After the close the id still lies inside the table but its slot is empty. The next three
    // calls cover that case, an id past the end and a negative id, and all of them throw.
    pages->UnloadPage(id, {});
    EXPECT_THROW(pages->SetTextContent(id, Hash("Label"), "x"), PageError) << "closed page";
    EXPECT_THROW(pages->SetTextContent(99, Hash("Label"), "x"), PageError) << "outside the table";
    EXPECT_THROW(pages->IsChildExist(-1, Hash("Label")), PageError);
    // Lets a frame end before the next page opens, so destruction put off by the close is done by
    // then.
    Frame();

    // Both fixture fields are assigned again, because Add works on page and would otherwise use
    // the closed one.
    id = Open(kPage);
    page = pages->GetPageScript(id);
    engine::Node* plain = Add("Plain");
    engine::LogCapture log;
    // 42 is a hash with no entry in the child table. The three lookups differ on it: an operation
    // logs and throws, GetUiTransform logs and returns null, and IsChildExist just returns false.
    EXPECT_THROW(pages->SetTextContent(id, 42, "x"), PageError);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "不存在此子ui! go: Page(Clone), hashcode: 42"));
    log.Clear();
    EXPECT_EQ(nullptr, pages->GetUiTransform(id, 42));
    EXPECT_TRUE(log.Contains("不存在此子ui! go: Page(Clone), hashcode: 42"));
    log.Clear();
    EXPECT_FALSE(pages->IsChildExist(id, 42));
    EXPECT_TRUE(log.Lines().empty()) << "IsChildExist logs nothing";
    EXPECT_EQ(&plain->GetTransform(), pages->GetUiTransform(id, Hash("Plain")));

    // Each non-tolerant row fails on a child without its component; the tolerant ones do nothing.
    const std::vector<std::pair<const char*, std::function<void()>>> failing = {
        {"RemoveAllOnclickListener", [&] { pages->RemoveAllOnclickListener(id, Hash("Plain")); }},
        {"SetToggleIsOn", [&] { pages->SetToggleIsOn(id, Hash("Plain"), true); }},
        {"GetToggleIsOn", [&] { pages->GetToggleIsOn(id, Hash("Plain")); }},
        {"SetAllToggleOff", [&] { pages->SetAllToggleOff(id, Hash("Plain")); }},
        {"SetToggleAllowSwitchOff", [&] { pages->SetToggleAllowSwitchOff(id, Hash("Plain"), true); }},
        {"SetSliderMaxValue", [&] { pages->SetSliderMaxValue(id, Hash("Plain"), 3); }},
        {"SetSliderValueChangedAction", [&] { pages->SetSliderValueChangedAction(id, Hash("Plain"), {}); }},
        {"ClearSliderValueChangedActions", [&] { pages->ClearSliderValueChangedActions(id, Hash("Plain")); }},
        {"SetTexture", [&] { pages->SetTexture(id, Hash("Plain"), nullptr); }},
        {"SetRawImageTexture", [&] { pages->SetRawImageTexture(id, Hash("Plain"), nullptr); }},
        {"SetTextureColor", [&] { pages->SetTextureColor(id, Hash("Plain"), 255); }},
        {"SetSpriteAdjustSize", [&] { pages->SetSpriteAdjustSize(id, Hash("Plain"), nullptr); }},
        {"SetSpriteColor", [&] { pages->SetSpriteColor(id, Hash("Plain"), 255); }},
        {"SetFillAmount", [&] { pages->SetFillAmount(id, Hash("Plain"), 0.5f); }},
        {"SetCanvasGroupAlpha", [&] { pages->SetCanvasGroupAlpha(id, Hash("Plain"), 0.5f); }},
        {"PlayParticale", [&] { pages->PlayParticale(id, Hash("Plain")); }},
        {"SetOnTextInputChanged", [&] { pages->SetOnTextInputChanged(id, Hash("Plain"), {}); }},
    };
    // Every call must throw, and the message must contain the operation's name. The first column
    // is searched for literally, so it has to follow the method's exact spelling, PlayParticale
    // included.
    for (const auto& [name, call] : failing) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const PageError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(name));
        }
    }
    // These calls have no assertion of their own: a PageError escaping from one of them would fail
    // the test. They return without effect when the child lacks the component.
    pages->SetColorText(id, Hash("Plain"), 255, "x");
    pages->SetTextColor(id, Hash("Plain"), 255);
    pages->SetButtonInteractable(id, Hash("Plain"), false);
    pages->SetInteractable(id, Hash("Plain"), false);
    pages->SetToggleValueChangedListener(id, Hash("Plain"), {});
    pages->SetImagesGray(id, Hash("Plain"), true);
    pages->SetTransformGray(id, Hash("Plain"), true);
    EXPECT_EQ(nullptr, pages->GetComponent(id, Hash("Plain"), "Button"));
    // SetCanvasGroupAlpha was among the failing calls, and it throws instead of adding the group
    // it needs. SetActivity behaves differently and adds one.
    EXPECT_EQ(nullptr, plain->GetComponent<engine::CanvasGroup>()) << "a failed row adds nothing";

    // Size and rebuild rows need a rectangle.
    Add("Flat", false);
    // Flat was made as a plain node, without a RectTransform, so there is no size to set and no
    // layout to rebuild. Scale belongs to every transform and still works.
    EXPECT_THROW(pages->SetSizeDelta(id, Hash("Flat"), 1, 2), PageError);
    EXPECT_THROW(pages->SetSizeDeltaX(id, Hash("Flat"), 1), PageError);
    EXPECT_THROW(pages->SetSizeDeltaY(id, Hash("Flat"), 1), PageError);
    EXPECT_THROW(pages->ForceRebuildLayout(id, Hash("Flat")), PageError);
    pages->SetScale(id, Hash("Flat"), 2, 3);
    // The operation takes only x and y and leaves z at 1.
    EXPECT_EQ(glm::vec3(2, 3, 1), page->GetChild(Hash("Flat"))->GetTransform().LocalScale());
}

TEST_F(PageChildOperationsTest, StructureRows) {
    engine::Node* box = Add("Box");
    auto* rect = engine::RectTransform::Of(box);
    pages->SetSizeDelta(id, Hash("Box"), 40, 30);
    // The single-axis forms keep the other axis: the size goes from 40 by 30 to 50 by 30, and then
    // to 50 by 60.
    pages->SetSizeDeltaX(id, Hash("Box"), 50);
    pages->SetSizeDeltaY(id, Hash("Box"), 60);
    EXPECT_EQ(glm::vec2(50, 60), rect->SizeDelta());
    // No button has been added yet, so both sides are null; the same lookup finds the component
    // once it is there.
    EXPECT_EQ(box->GetComponent<engine::Button>(), pages->GetComponent(id, Hash("Box"), "Button"));
    auto* button = box->AddComponent<engine::Button>();
    EXPECT_EQ(button, pages->GetComponent(id, Hash("Box"), "Button"));

    // A layout group on the child places its children at once.
    box->AddComponent<engine::VerticalLayoutGroup>();
    engine::Node* item = engine::RectTransform::CreateNode("item", box);
    engine::RectTransform::Of(item)->SetSizeDelta({10, 10});
    // No frame is pumped between this call and the checks, so the placement must happen inside it.
    // The item is anchored to the top left corner, and its centre lies half of its 10 by 10 size
    // to the right and down, at (5, -5).
    pages->ForceRebuildLayout(id, Hash("Box"));
    EXPECT_EQ(glm::vec2(0, 1), engine::RectTransform::Of(item)->AnchorMin());
    EXPECT_EQ(glm::vec2(5, -5), engine::RectTransform::Of(item)->AnchoredPosition());

    // A translated child converts a direction: its argument comes back. At the top, so no page scale applies.
    engine::Node* moved = Add("Moved");
    // Leaving the page's tree does not touch the child table, so the hash of Moved goes on finding
    // the node after it has moved to the top of the scene.
    moved->SetParent(nullptr, false);
    moved->GetTransform().SetLocalPosition({100, 0, 0});
    // The node's offset of 100 plays no part because the argument is a direction; converted as a
    // point, x would have come out as -99.
    EXPECT_EQ(glm::vec3(1, 2, 3), pages->WorldToLocal(id, Hash("Moved"), 1, 2, 3));
    moved->GetTransform().SetLocalScale({2, 2, 2});
    EXPECT_EQ(glm::vec3(0.5f, 1, 1.5f), pages->WorldToLocal(id, Hash("Moved"), 1, 2, 3)) << "scale applies";

    // A copy under another child keeps its world place and gets scale 1; without that parent it goes to the
    // top of the scene.
    engine::Node* target = Add("Target");
    target->GetTransform().SetLocalPosition({7, 0, 0});
    moved->GetTransform().SetLocalScale({3, 3, 3});
    // The position is noted before copying. It is compared with a tolerance because the copy's
    // local position is worked out through the page's and the target's transforms and then read
    // back through them.
    const glm::vec3 world = moved->GetTransform().Position();
    engine::Node* copy = pages->AddGameObject(id, Hash("Moved"), Hash("Target"));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(target, copy->Parent());
    EXPECT_EQ(glm::vec3(1), copy->GetTransform().LocalScale());
    EXPECT_NEAR(world.x, copy->GetTransform().Position().x, 1e-4f);
    EXPECT_FALSE(page->Exist(Utils::ToHash("Target.Moved(Clone)"))) << "not entered in the table";
    engine::LogCapture log;
    // An unknown parent hash is logged but does not throw, and the copy is still made. The unknown
    // child hash in SetTextContent, by contrast, is an error.
    engine::Node* loose = pages->AddGameObject(id, Hash("Moved"), 42);
    ASSERT_NE(nullptr, loose);
    EXPECT_EQ(nullptr, loose->Parent());
    EXPECT_EQ(glm::vec3(1), loose->GetTransform().LocalScale());
    EXPECT_TRUE(log.Contains("不存在此子ui! go: Page(Clone), hashcode: 42"));

    // Destroyed at the end of the frame; the entry stays and reads as destroyed.
    pages->DestroyChild(id, Hash("Moved"));
    EXPECT_TRUE(pages->IsChildExist(id, Hash("Moved")));
    Frame();
    EXPECT_FALSE(pages->IsChildExist(id, Hash("Moved")));
    EXPECT_THROW(pages->SetScale(id, Hash("Moved"), 1, 1), PageError);
}

TEST_F(PageChildOperationsTest, ButtonsTogglesAndSliders) {
    const uint32_t btn = Hash("Head.Btn");
    // Head.Btn comes from the page's template and carries a button, a toggle and a slider
    // together, which lets the precedence between them be tested on one child.
    engine::Node* node = page->GetChild(btn);
    auto* button = node->GetComponent<engine::Button>();
    auto* toggle = node->GetComponent<engine::Toggle>();
    auto* slider = node->GetComponent<engine::Slider>();
    std::vector<std::string> calls;
    // This listener is added at run time. The template has its own, which writes to
    // templateListenerCalls, so a click after the removal shows which of the two kinds was
    // removed.
    button->onClick.AddListener([&] { calls.push_back("script click"); });
    pages->RemoveAllOnclickListener(id, btn);
    button->Click();
    EXPECT_EQ((std::vector<std::string>{"template click"}), templateListenerCalls)
        << "template listeners stay";
    EXPECT_TRUE(calls.empty());

    // Button first, then toggle, then package input field.
    pages->SetInteractable(id, btn, false);
    EXPECT_FALSE(button->interactable);
    EXPECT_TRUE(toggle->interactable);
    pages->SetButtonInteractable(id, btn, true);
    EXPECT_TRUE(button->interactable);
    engine::Node* onlyToggle = Add("OnlyToggle");
    auto* lone = onlyToggle->AddComponent<engine::Toggle>();
    auto* loneField = onlyToggle->AddComponent<engine::RichInputField>();
    pages->SetInteractable(id, Hash("OnlyToggle"), false);
    EXPECT_FALSE(lone->interactable);
    EXPECT_TRUE(loneField->interactable);
    auto* onlyField = Add("OnlyField")->AddComponent<engine::RichInputField>();
    pages->SetInteractable(id, Hash("OnlyField"), false);
    EXPECT_FALSE(onlyField->interactable);

    std::vector<bool> toggled;
    pages->SetToggleValueChangedListener(id, btn, [&](bool on) { toggled.push_back(on); });
    // The returned value is the toggle's state after the call, and the listener hears both the
    // switch to on and the switch back to off.
    EXPECT_TRUE(pages->SetToggleIsOn(id, btn, true));
    EXPECT_TRUE(pages->GetToggleIsOn(id, btn));
    EXPECT_FALSE(pages->SetToggleIsOn(id, btn, false));
    EXPECT_EQ((std::vector<bool>{true, false}), toggled);

    engine::Node* groupNode = Add("Group");
    auto* group = groupNode->AddComponent<engine::ToggleGroup>();
    auto* a = engine::Node::Create("A", groupNode)->AddComponent<engine::Toggle>();
    a->SetGroup(group);
    a->SetIsOn(true);
    pages->SetToggleAllowSwitchOff(id, Hash("Group"), true);
    EXPECT_TRUE(group->allowSwitchOff);
    // Switching off is forbidden again before the next call, so SetAllToggleOff is shown to clear
    // the group even when its members may not be switched off one at a time.
    pages->SetToggleAllowSwitchOff(id, Hash("Group"), false);
    pages->SetAllToggleOff(id, Hash("Group"));
    EXPECT_FALSE(a->isOn);

    std::vector<float> values;
    // The range is widened to 10 so that 8 fits, and the value is set before the listener is
    // attached, which keeps this 8 out of values.
    slider->maxValue = 10;
    slider->SetValue(8);
    pages->SetSliderValueChangedAction(id, btn, [&](float v) { values.push_back(v); });
    // Lowering the maximum from 10 to 5 pulls the current 8 down to 5. That change of value raises
    // the event once, so values holds just 5.
    pages->SetSliderMaxValue(id, btn, 5);
    EXPECT_EQ(5.0f, slider->maxValue);
    EXPECT_EQ((std::vector<float>{5.0f}), values) << "the value follows into the range";
    pages->ClearSliderValueChangedActions(id, btn);
    slider->SetValue(1);
    EXPECT_EQ(1u, values.size());
}

TEST_F(PageChildOperationsTest, ImagesRawImagesAndGray) {
    engine::Node* icon = Add("Icon");
    auto* image = icon->AddComponent<engine::Image>();
    auto texture = std::make_shared<engine::Texture>(64, 64);
    // The sprite covers a 24 by 18 part of a 64 by 64 texture. SetSpriteAdjustSize takes the
    // child's size from the sprite's rectangle and not from the whole texture.
    engine::Sprite sprite("star", texture, {0, 0, 24, 18});
    pages->SetSpriteAdjustSize(id, Hash("Icon"), &sprite);
    EXPECT_EQ(&sprite, image->GetSprite());
    EXPECT_EQ(glm::vec2(24, 18), engine::RectTransform::Of(icon)->SizeDelta());
    // The last byte is alpha: 0x80 is 128, and 128 divided by 255 is a little over a half.
    pages->SetSpriteColor(id, Hash("Icon"), 0x00FF0080);
    ExpectColor({0, 1, 0, 128.0f / 255.0f}, image->Color());
    for (const auto& [in, shown] :
         std::vector<std::pair<float, float>>{{-0.5f, 0}, {0.3f, 0.3f}, {1.5f, 1}}) {
        // Values outside 0 to 1 are clamped, so -0.5 shows as 0 and 1.5 as 1, while 0.3 passes
        // through unchanged.
        pages->SetFillAmount(id, Hash("Icon"), in);
        EXPECT_EQ(shown, image->FillAmount()) << in;
    }

    auto* raw = Add("Raw")->AddComponent<engine::RawImage>();
    engine::Texture photo(8, 8);
    pages->SetTexture(id, Hash("Raw"), &photo);
    EXPECT_EQ(&photo, raw->GetTexture());
    // SetTexture and SetRawImageTexture act on the same component here, and null is accepted as a
    // way to clear the picture.
    pages->SetRawImageTexture(id, Hash("Raw"), nullptr);
    EXPECT_EQ(nullptr, raw->GetTexture());
    pages->SetTextureColor(id, Hash("Raw"), 0x336699CC);
    ExpectColor({0.2f, 0.4f, 0.6f, 0.8f}, raw->Color());

    // Gray: active images at and below the child, with the mark; package texts' own materials get "_Gray".
    engine::Node* panel = Add("Panel");
    auto* top = panel->AddComponent<engine::Image>();
    auto* below = engine::RectTransform::CreateNode("below", panel)->AddComponent<engine::Image>();
    engine::Node* hidden = engine::RectTransform::CreateNode("hidden", panel);
    auto* hiddenImage = hidden->AddComponent<engine::Image>();
    hidden->SetActive(false);
    engine::Material fontShared("font", "TextSDF");
    auto* text = engine::RectTransform::CreateNode("text", panel)->AddComponent<engine::RichText>();
    text->SetFontSharedMaterial(&fontShared);

    auto* gray = dynamic_cast<engine::Material*>(pages->GrayMat());
    ASSERT_NE(nullptr, gray) << "the bundle's material loads as a material";
    // The count is taken as a baseline, since adding and setting up the image may already have
    // marked it dirty. Only the increase shows that graying asks for a redraw.
    const int marks = below->MaterialDirtyCount();
    pages->SetImagesGray(id, Hash("Panel"), true);
    EXPECT_EQ(gray, top->GetMaterial());
    EXPECT_EQ(gray, below->GetMaterial());
    EXPECT_GT(below->MaterialDirtyCount(), marks);
    EXPECT_EQ(nullptr, hiddenImage->AssignedMaterial()) << "inactive images stay";
    EXPECT_FALSE(text->HasOwnFontMaterial()) << "SetImagesGray leaves texts";
    // Unlike SetImagesGray, this also covers rich texts. Each is grayed through a font material of
    // its own, because writing _Gray to fontShared would gray every text that uses it.
    pages->SetTransformGray(id, Hash("Panel"), true);
    ASSERT_TRUE(text->HasOwnFontMaterial());
    EXPECT_EQ(1.0f, text->FontMaterial()->GetFloat("_Gray"));
    EXPECT_EQ(0.0f, fontShared.GetFloat("_Gray")) << "the shared font material stays";
    // Turning gray off sets _Gray back to 0 on the text's own material and removes the assigned
    // material from the images.
    pages->SetTransformGray(id, Hash("Panel"), false);
    EXPECT_EQ(0.0f, text->FontMaterial()->GetFloat("_Gray"));
    // AssignedMaterial is null when nothing is set, while GetMaterial falls back to the default
    // graphic material. The two checks read the same ungrayed state from both sides.
    EXPECT_EQ(nullptr, top->AssignedMaterial()) << "back to the default";
    EXPECT_EQ(engine::Graphic::DefaultGraphicMaterial(), below->GetMaterial());
}

TEST_F(PageChildOperationsTest, VisibilityAndParticles) {
    engine::Node* child = Add("Fx");
    pages->SetActive(id, Hash("Fx"), false);
    EXPECT_FALSE(child->ActiveSelf());
    pages->SetActive(id, Hash("Fx"), true);
    EXPECT_TRUE(child->ActiveSelf());

    // With the last argument true, hiding goes through a CanvasGroup: alpha 0 and no input, while
    // the node stays active. With false, as further down, the active flag is switched instead.
    pages->SetActivity(id, Hash("Fx"), false, true);
    auto* group = child->GetComponent<engine::CanvasGroup>();
    ASSERT_NE(nullptr, group) << "added when missing";
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_EQ(0.0f, group->alpha);
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(group->blocksRaycasts);
    pages->SetActivity(id, Hash("Fx"), true, true);
    EXPECT_EQ(1.0f, group->alpha);
    EXPECT_TRUE(group->interactable && group->blocksRaycasts);
    pages->SetActivity(id, Hash("Fx"), false, false);
    EXPECT_FALSE(child->ActiveSelf());
    // The child is inactive at this point, and its group can still be written.
    pages->SetCanvasGroupAlpha(id, Hash("Fx"), 0.25f);
    EXPECT_EQ(0.25f, group->alpha);

    engine::Node* list = Add("List");
    engine::Node* first = engine::RectTransform::CreateNode("a", list);
    engine::Node* second = engine::RectTransform::CreateNode("b", list);
    engine::Node* grandchild = engine::RectTransform::CreateNode("c", first);
    // Only the flags of the direct children change. The grandchild keeps its own flag, although it
    // is not shown under an inactive parent.
    pages->SetChildrenActivity(id, Hash("List"), false, false);
    EXPECT_FALSE(first->ActiveSelf() || second->ActiveSelf());
    EXPECT_TRUE(list->ActiveSelf() && grandchild->ActiveSelf()) << "direct children only";
    // Showing through alpha does not undo hiding through the flag: the first child stays inactive.
    // A caller has to show children in the same mode it used to hide them.
    pages->SetChildrenActivity(id, Hash("List"), true, true);
    EXPECT_FALSE(first->ActiveSelf()) << "with alpha the flag is left";
    EXPECT_NE(nullptr, second->GetComponent<engine::CanvasGroup>());

    auto* particles = child->AddComponent<engine::ParticleSystem>();
    // Fx has been inactive since the last SetActivity call, so this first call only activates it
    // and the second one starts the particles.
    pages->PlayParticale(id, Hash("Fx"));
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(particles->IsPlaying()) << "an inactive child is only activated";
    pages->PlayParticale(id, Hash("Fx"));
    EXPECT_TRUE(particles->IsPlaying());
}

}  // namespace
}  // namespace QV::test
