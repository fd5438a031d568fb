// Scripts drive the switch, language, text and timeline aids through a real interpreter, frame by frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/timeline/TimelineDirector.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "frame/tests/RunScript.h"
#include "widgets/aid/ColorGradientSwitchAid.h"
#include "widgets/aid/ColorSwitchAid.h"
#include "widgets/aid/IconSwitchAid.h"
#include "widgets/aid/MultiLanguageAid.h"
#include "widgets/aid/MultiLanguageSwitchAid.h"
#include "widgets/aid/TextAdaptiveAid.h"
#include "widgets/aid/TextFilterByteLength.h"
#include "widgets/aid/TextFilterCountFormat.h"
#include "widgets/aid/TextMaterialSwitchAid.h"
#include "widgets/aid/TimelineBindingAid.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

// Builds nodes and components in C++, publishes them as globals of a Lua interpreter, lets a chunk
// set properties and call methods, then runs a frame and checks the result on the engine side. The
// asserts inside a chunk cover what holds at once; the expectations after Frame cover what an aid
// applies later. Members are destroyed in reverse order, so the interpreter goes first, while the
// player still exists.
class AidsBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // Has to precede the first chunk, which already relies on the registered properties and
        // the QV.NR names.
        RegisterWidgetsScriptClasses(env);
    }
    // The provider is static and outlives a test, and one script stores a Lua function in it.
    // TearDown runs before the members are destroyed, so the function is dropped while its
    // interpreter is still alive.
    void TearDown() override { NR::MultiLanguage::getContentAction = nullptr; }
    void Run(const std::string& chunk) { RunScript(env, chunk); }
    void Frame() { player.RunFrame(0.02); }
    engine::Player player;
    engine::LogCapture log;
    binding::LuaEnv env;
};

TEST_F(AidsBindingTest, ScriptsSwitchColoursMaterialsAndIcons) {
    engine::Node* node = engine::Node::Create("Item");
    auto* label = node->AddComponent<engine::Text>();
    auto* rich = node->AddComponent<engine::RichText>();
    auto* image = node->AddComponent<engine::Image>();
    env.Global().Set("label", label);
    env.Global().Set("colors", node->AddComponent<NR::ColorSwitchAid>());
    env.Global().Set("materials", node->AddComponent<NR::TextMaterialSwitchAid>());
    env.Global().Set("icons", node->AddComponent<NR::IconSwitchAid>());
    env.Global().Set("gradients", node->AddComponent<NR::ColorGradientSwitchAid>());
    // The gradient, materials and sprites are locals handed over by address, so they have to stay
    // in scope through the frame and the comparisons below, which test for these very objects.
    engine::ColorGradient warm("warm");
    env.Global().Set("warm", &warm);
    engine::Material a("a"), b("b");
    env.Global().Set("a", &a);
    env.Global().Set("b", &b);
    auto texture = std::make_shared<engine::Texture>(2, 2);
    engine::Sprite s0("s0", texture, {0, 0, 2, 2}), s1("s1", texture, {0, 0, 1, 1});
    env.Global().Set("s0", &s0);
    env.Global().Set("s1", &s1);
    // Out-of-range indices are clamped to the list. With four colours, index 7 ends at 3, but
    // useIndex stays -1 until the frame; the material switch reports its new useIndex at once.
    // SwitchIcon(-3) ends at 0, and with one gradient preset Index 3 ends at 0 too, while
    // inspectorIndex keeps the 4 written to it. The script never assigns icons.img or
    // gradients.text, yet expects both to be set.
    Run(R"(
        colors.text = label
        colors.colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5}}
        colors.index = 7
        assert(colors.useIndex == -1)
        materials.presets = {a, b}
        materials.Index = 1
        assert(materials.Index == 1 and materials.useIndex == 1)
        assert(icons.img ~= nil and icons.index == -1)
        icons.sprites = {s0, s1}
        icons.index = 1
        assert(icons.index == 1 and icons.m_index == 1)
        icons:SwitchIcon(-3)
        assert(icons.index == 0 and icons.mesh == nil and icons.material == nil)
        gradients.presets = {warm}
        gradients.inspectorIndex = 4
        gradients.Index = 3
        assert(gradients.Index == 0 and gradients.inspectorIndex == 4 and gradients.text ~= nil)
    )");
    // The colour index is applied here, not on assignment: useIndex goes from -1 to 3.
    Frame();
    Run("assert(colors.index == 3 and colors.useIndex == 3)");
    EXPECT_EQ(glm::vec4(1, 1, 1, 0.5f), label->Color());
    EXPECT_EQ(&b, rich->FontSharedMaterial());
    EXPECT_EQ(&s0, image->GetSprite());
    EXPECT_EQ(&warm, rich->ColorGradientPreset());
}

TEST_F(AidsBindingTest, ScriptsInstallTheProviderAndSwitchLanguagePairs) {
    engine::Node* node = engine::Node::Create("Title");
    auto* rich = node->AddComponent<engine::RichText>();
    auto* aid = node->AddComponent<NR::MultiLanguageSwitchAid>();
    env.Global().Set("aid", aid);
    env.Global().Set("rich", rich);
    engine::Node* once = engine::Node::Create("Once");
    // Stays inactive until the script has filled in moduleId, numId and text, so the aid first
    // becomes active with its fields complete.
    once->SetActive(false);
    auto* label = once->AddComponent<engine::Text>();
    env.Global().Set("onceAid", once->AddComponent<NR::MultiLanguageAid>());
    env.Global().Set("label", label);
    // The provider echoes both numbers, so the text shows which pair was asked for. A pair is
    // ordered: (3, 2) exists and (2, 3) does not. The index counts from 0 while the Lua list
    // counts from 1, so index 2 selects multiLangs[3], the pair (4, 9).
    Run(R"(
        QV.NR.MultiLanguage.getContentAction = function(m, n) return 'text ' .. m .. '/' .. n end
        aid.textMesh = rich
        aid:Add(3, 1) aid:Add(3, 2) aid:Add(4, 9)
        assert(aid:IsExsits(3, 2) and not aid:IsExsits(2, 3))
        assert(#aid.multiLangs == 3 and aid.multiLangs[3].x == 4 and aid.multiLangs[3].y == 9)
        aid.index = 2
        onceAid.moduleId = 6
        onceAid.numId = 7
        onceAid.text = label
    )");
    once->SetActive(true);
    Frame();
    EXPECT_EQ("text 4/9", rich->GetText());
    EXPECT_EQ("text 6/7", label->GetText());
    // Set leaves (5, 5) as the sole pair: 99 clamps to 0, where a list that kept the earlier pairs
    // would clamp higher. Assigning a whole list replaces it again, and index 1 then picks its
    // second entry, giving 8/2 after the frame.
    Run(R"(
        aid:Set(5, 5)
        assert(aid:SetIndex(99) and aid.index == 0, 'the field decides, clamped')
        aid:Switch(0)
        aid.multiLangs = {{x = 8, y = 1}, {x = 8, y = 2}}
        aid.index = 1
    )");
    Frame();
    EXPECT_EQ("text 8/2", rich->GetText());
}

TEST_F(AidsBindingTest, ScriptsConfigureTheAdaptiveAidAndBindTimelines) {
    engine::Node* textNode = engine::RectTransform::CreateNode("Text");
    // Activated after the script has set the type and the limits, so the aid starts with its final
    // configuration.
    textNode->SetActive(false);
    auto* rich = textNode->AddComponent<engine::RichText>();
    rich->SetFontSize(10.0f);
    env.Global().Set("adaptive", textNode->AddComponent<NR::TextAdaptiveAid>());
    engine::TimelineAsset timeline("show");
    engine::TimelineTrack* heroTrack = timeline.AddOutput("Hero");
    engine::Node* stage = engine::Node::Create("Stage");
    auto* director = stage->AddComponent<engine::TimelineDirector>();
    director->SetPlayableAsset(&timeline);
    env.Global().Set("director", director);
    engine::Node* holder = engine::Node::Create("Holder");
    env.Global().Set("binder", holder->AddComponent<NR::TimelineBindingAid>());
    // Has the same name as the timeline's output; the script lists this node and expects one
    // binding from Bind.
    engine::Node* hero = engine::Node::Create("Hero", holder);
    env.Global().Set("hero", hero);
    engine::Node* other = engine::Node::Create("Other");
    env.Global().Set("other", other);
    // Two lines of three full-width characters give the range: minCharCount is 3 and maxCharCount
    // is 2 * 3 = 6. SetAnimationTrack then binds the Hero track to another node. The last two
    // calls move different nodes: first the holder's child goes to the new parent, then the holder
    // itself, placed ahead of it.
    Run(R"(
        local T = QV.NR.TextAdaptiveAid.Type
        assert(T.WidthFit == 0 and T.LineRange == 1)
        adaptive.adaptType = T.LineRange
        adaptive.maxLine = 2
        adaptive.countOfPerLine = 3
        assert(adaptive.minCharCount == 3 and adaptive.maxCharCount == 6 and adaptive.fitInRange)
        binder.m_BindlingList = {hero}
        binder:Bind(director)
        assert(#binder:GetBindings() == 1)
        QV.NR.TimeLineUtil.SetAnimationTrack(director, 'Hero', other)
        binder:SetFirstChildToParent(other)
        binder:SetTransformToParentFirstPlace(other)
    )");
    textNode->SetActive(true);
    rich->SetText("abcdefghij");
    Frame();
    // An ASCII letter weighs half a full-width character, so a line of 3 holds six letters and the
    // other four go to the second line.
    EXPECT_EQ("abcdef\nghij", rich->GetText());
    EXPECT_EQ(other, director->GetGenericBinding(heroTrack));
    EXPECT_EQ(other, holder->Parent());
    EXPECT_EQ(other, hero->Parent());
    // The holder comes first although the hero arrived earlier. The empty case yields nullptr, so
    // a failed move fails the comparison and does not dereference an end iterator.
    EXPECT_EQ(holder,
              other->Children().begin() == other->Children().end() ? nullptr : *other->Children().begin());
}

TEST_F(AidsBindingTest, ScriptsRunTheTextFilters) {
    engine::Node* node = engine::Node::Create("Title");
    auto* field = node->AddComponent<engine::RichInputField>();
    field->SetText("x中文");
    env.Global().Set("field", field);
    env.Global().Set("bytes", node->AddComponent<NR::TextFilterByteLength>());
    env.Global().Set("count", node->AddComponent<NR::TextFilterCountFormat>());
    // Format ignores the length limit, while Filter shortens a number only when it has more
    // characters than length: at 4, 4321 stays and 56789 becomes 56K; at 5, 56789 stays. The byte
    // filter leaves its placeholder alone until it has a field, then counts one byte for x and two
    // for each Chinese character, 5 in all. Filters answer directly, so no frame is run.
    Run(R"(
        local C = QV.NR.TextFilterCountFormat
        assert(C.Unit[1] == 'K' and C.Unit[3] == 'B' and #C.Unit == 3)
        assert(C.Format('12345') == '12K')
        assert(count.length == 4)
        assert(count:Filter('4321') == '4321' and count:Filter('56789') == '56K')
        count.length = 5
        assert(count:Filter('56789') == '56789')
        assert(bytes:Filter('{ByteLength}/30') == '{ByteLength}/30')
        bytes.text = field
        assert(bytes:Filter('{ByteLength}/30') == '5/30')
    )");
}

}  // namespace
}  // namespace QV::test
