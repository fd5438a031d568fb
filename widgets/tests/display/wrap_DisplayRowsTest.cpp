// Scripts fill a developer row's inputs and read them back typed, and hear which link of a rich text was hit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Button.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "frame/tests/RunScript.h"
#include "widgets/display/DebugItem.h"
#include "widgets/display/RichLinkText.h"
#include "widgets/input/detail/ScreenRect.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

using engine::Node;
using engine::RectTransform;

// Each test gets its own player and script environment. The environment is declared after the
// player, so it is destroyed first, while the player still exists.
class DisplayRows : public testing::Test {
  protected:
    DisplayRows() {
        // The console switch is static and outlives the fixture, so the destructor turns it on
        // again for whatever test runs next.
        engine::Log::SetConsoleEnabled(false);
        RegisterWidgetsScriptClasses(env);
    }
    ~DisplayRows() override { engine::Log::SetConsoleEnabled(true); }
    engine::Player player;
    binding::LuaEnv env;
};

// Builds the row by hand in C++, lets a script declare the inputs one at a time, and then checks
// in C++ what the declarations did to the nodes. Inputs are taken in the order of args, so the
// n-th AddArg works on fields[n-1].
TEST_F(DisplayRows, DebugItemTakesFourTypedInputsAndParsesThemWhole) {
    Node* row = RectTransform::CreateNode("row");
    // The row stays inactive while it is put together, so that the item first becomes active with
    // args and btn already filled.
    row->SetActive(false);
    auto* item = row->AddComponent<NR::DebugItem>();
    std::vector<engine::RichInputField*> fields;
    std::vector<engine::RichText*> tips;
    for (int i = 0; i < 4; ++i) {
        Node* node = RectTransform::CreateNode("arg" + std::to_string(i), row);
        fields.push_back(node->AddComponent<engine::RichInputField>());
        // The hint text sits two levels below the input, under "Text Area" and then "Placeholder".
        // The checks on tips at the end expect AddArg to write the argument's name there.
        Node* area = RectTransform::CreateNode("Text Area", node);
        tips.push_back(RectTransform::CreateNode("Placeholder", area)->AddComponent<engine::RichText>());
        item->args.push_back(fields.back());
    }
    Node* buttonNode = RectTransform::CreateNode("btn", row);
    auto* caption = RectTransform::CreateNode("Text", buttonNode)->AddComponent<engine::RichText>();
    item->btn = buttonNode->AddComponent<engine::Button>();
    // Hidden by hand here; the last check expects SetOnClickListener to show it again.
    buttonNode->SetActive(false);
    row->SetActive(true);
    for (auto* field : fields) EXPECT_FALSE(field->GetNode()->ActiveSelf()) << "hidden until added";
    // The texts are typed before any argument is declared. "7x" begins with a digit on purpose: a
    // parser that stops at the first bad character would return 7, while the script expects 0 and
    // a logged error.
    fields[0]->SetText("19");
    fields[1]->SetText("7x");
    fields[2]->SetText("2.5");
    fields[3]->SetText("last");

    engine::LogCapture log;
    env.Global().Set("item", item);
    // Each query empties the capture, so an assertion in the script sees only the errors logged
    // since the previous query, and one message cannot satisfy two checks.
    env.Global().Set("logged", std::function<bool(std::string)>([&](const std::string& text) {
                         const bool found = log.Contains(engine::LogType::Error, text);
                         log.Clear();
                         return found;
                     }));
    env.Global().Set("click", std::function<void()>([&] { item->btn->Click(); }));
    // Reading index 3 while countOfArg is 2 logs an error but still returns the text. A text that
    // is no number, "7x" as an integer or "last" as a float, gives 0 and logs the text itself. The
    // fifth AddArg logs and leaves the count at 4.
    RunScript(env, R"(
        local T = QV.NR.DebugItem.InputType
        item:AddArg('count', T.Integer)
        item:AddArg('name', T.Default)
        assert(item.countOfArg == 2)
        assert(item:GetString(3) == 'last' and logged('超出参数数量'), 'past the count: logged, text still read')
        assert(item:GetInt(0) == 19 and not logged(''))
        assert(item:GetInt(1) == 0 and logged('7x'), 'a partial number is no number')
        item:AddArg('scale', T.Float)
        item:AddArg('note', T.Default)
        assert(item:GetFloat(2) == 2.5 and item:GetFloat(3) == 0 and logged('last'))
        item:AddArg('fifth', T.Default)
        assert(item.countOfArg == 4 and logged('最多4个参数'))
        pressed = 0
        item:SetOnClickListener('Run', function() pressed = pressed + 1 end)
        click()
        assert(pressed == 1)
    )");
    // The declared type also sets what the input accepts: Integer, Default and Float become
    // IntegerNumber, Standard and DecimalNumber.
    EXPECT_EQ(engine::InputContentType::IntegerNumber, fields[0]->ContentType());
    EXPECT_EQ(engine::InputContentType::Standard, fields[1]->ContentType());
    EXPECT_EQ(engine::InputContentType::DecimalNumber, fields[2]->ContentType());
    EXPECT_EQ("count", tips[0]->GetText());
    EXPECT_EQ("note", tips[3]->GetText());
    for (auto* field : fields) EXPECT_TRUE(field->GetNode()->ActiveSelf());
    EXPECT_EQ("Run", caption->GetText());
    EXPECT_TRUE(buttonNode->ActiveSelf());
}

// Lays out a text with two links by hand, so the expected hits follow from plain arithmetic and
// not from a font.
TEST_F(DisplayRows, RichLinkTextHandsOnTheLinkUnderThePointer) {
    // The page camera sees the text; points are named in the text's own space.
    Node* node = RectTransform::CreateNode("text");
    // The width of 200 holds the ten characters of "see A or B" at 20 units each, from -100 to
    // 100.
    RectTransform::Of(node)->SetSizeDelta({200, 40});
    auto* text = node->AddComponent<engine::RichText>();
    text->SetText("see A or B");
    // Characters as the layout placed them, in the text's own space: "A" at 4, "B" at 9.
    for (int i = 0; i < 10; ++i) {
        // Character 4 spans -20 to 0 and character 9 spans 80 to 100, which is where the script
        // points to hit "A" and "B".
        const float x = -100.0f + 20.0f * static_cast<float>(i);
        // The corners run bottom left, top left, top right, bottom right.
        text->characterInfo.push_back({U'x', i, {x, -10, 0}, {x, 10, 0}, {x + 20, 10, 0}, {x + 20, -10, 0}});
    }
    // Each entry holds the id handed to the script, the linked text, its first character and its
    // length in characters.
    text->linkInfo = {{"item:1", "A", 4, 1}, {"item:2", "B", 9, 1}};
    auto* link = node->AddComponent<NR::RichLinkText>();
    env.Global().Set("link", link);
    env.Global().Set("text", text);
    // Turns an x in the text's space into a mouse position, always at height 0. If screen x 0 maps
    // to -100 and one pixel to 0.5 units, then x = -10 needs pixel (-10 + 100) / 0.5 = 180.
    env.Global().Set("pointAt", std::function<void(float)>([node](float x) {
                         // The page camera's mapping is affine for a rectangle facing it: solve it from
                         // probes.
                         const engine::Camera* camera = NR::detail::PageCamera();
                         const auto at = [&](glm::vec2 screen) {
                             return NR::detail::LocalPoint(node, screen, camera).value_or(glm::vec2(0));
                         };
                         const glm::vec2 origin = at({0, 0});
                         // Just the x part of perX and the y part of perY are used below, so the
                         // text must not be rotated on the screen.
                         const glm::vec2 perX = at({1, 0}) - origin, perY = at({0, 1}) - origin;
                         engine::Input::SetMousePosition({(x - origin.x) / perX.x, -origin.y / perY.y});
                     }));
    // The first click comes before m_RichText is set and must report nothing. Of the four points
    // after it, -10 hits "A", 90 and 95 hit "B", and 10 falls on the space at character 5, which
    // belongs to no link; hence three ids from four clicks.
    RunScript(env, R"(
        local clicked = {}
        link.ActionOnClick = function(id) clicked[#clicked + 1] = id end
        pointAt(-10) link:OnPointerClick(engine.PointerEventData.New())
        assert(#clicked == 0, 'no text yet')
        link.m_RichText = text
        for _, x in ipairs({-10, 90, 10, 95}) do
            pointAt(x) link:OnPointerClick(engine.PointerEventData.New())
        end
        assert(table.concat(clicked, ',') == 'item:1,item:2,item:2', table.concat(clicked, ','))
    )");
}

}  // namespace
}  // namespace QV::test
