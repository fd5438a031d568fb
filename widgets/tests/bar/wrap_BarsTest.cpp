// Scripts drive the progress bar, the health bar, the line drawer and the divided slider through a real
// interpreter, frame by frame.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "frame/tests/RunScript.h"
#include "widgets/bar/HPLineDrawer.h"
#include "widgets/bar/HUDHPBar.h"
#include "widgets/bar/MoveProgressBar.h"
#include "widgets/bar/SliderDivide.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

using engine::RectTransform;

// Exposes bars, a line drawer and a divided slider to a Lua interpreter and lets a single chunk
// drive them. The script gets a frame function, so it can alternate writes with player steps and
// assert the values in between; C++ checks the material values afterwards. Registration comes
// before anything is published or run.
class BarsBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        RegisterWidgetsScriptClasses(env);
        // Captures the fixture, whose player it steps. The interpreter that holds the function is
        // a member of the same fixture, so neither outlives the other for long.
        env.Global().Set("frame", std::function<void(int)>([this](int n) {
                             for (int i = 0; i < n; ++i) player.RunFrame(0.02);
                         }));
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    // Uses the filled mode and activates the node after its fill and area are assigned. Each bar
    // gets its own fill, so the health bar's back and front can differ.
    NR::MoveProgressBar* Bar(const char* name) {
        engine::Node* node = RectTransform::CreateNode(name);
        engine::Node* area = RectTransform::CreateNode("area", node);
        engine::Node* fill = RectTransform::CreateNode("fill", area);
        fill->AddComponent<engine::Image>()->SetType(engine::Image::Type::Filled);
        node->SetActive(false);
        auto* bar = node->AddComponent<NR::MoveProgressBar>();
        bar->m_Fill = fill;
        bar->m_FillArea = area;
        node->SetActive(true);
        return bar;
    }
    void Run(const std::string& chunk) { RunScript(env, chunk); }
    engine::Player player;
    engine::LogCapture log;
    binding::LuaEnv env;
};

TEST_F(BarsBindingTest, ScriptsDriveBars) {
    env.Global().Set("bar", Bar("bar"));
    auto* hp = engine::Node::Create("hp")->AddComponent<NR::HUDHPBar>();
    hp->backSlider = Bar("back");
    hp->frontSlider = Bar("front");
    env.Global().Set("hp", hp);
    engine::Material source("line");
    engine::Node* line = engine::Node::Create("line");
    // Inactive until the source material is assigned; the checks at the end read the drawer's own
    // instance.
    line->SetActive(false);
    line->AddComponent<engine::Image>();
    line->AddComponent<HPLineDrawer>()->m_Material = &source;
    line->SetActive(true);
    env.Global().Set("drawer", line->GetComponent<HPLineDrawer>());
    engine::Node* sliderNode = RectTransform::CreateNode("slider");
    RectTransform::Of(sliderNode)->SetSizeDelta({400, 20});
    env.Global().Set("slider", sliderNode->AddComponent<engine::Slider>());
    env.Global().Set("sliderNode", sliderNode);
    // Lets the script see the value that reaches the plain slider after the divided one has
    // adjusted it.
    env.Global().Set("sliderValue", std::function<float()>([sliderNode] {
                         return sliderNode->GetComponent<engine::Slider>()->value;
                     }));
    engine::Node* prefab = RectTransform::CreateNode("divider");
    RectTransform::Of(prefab)->SetSizeDelta({16, 20});
    env.Global().Set("prefab", prefab);
    // Added to an active node with no slider or prefab yet. The script assigns both and then calls
    // SetWidth before the first SetSize.
    auto* divide = sliderNode->AddComponent<NR::SliderDivide>();
    env.Global().Set("divide", divide);
    // With whole numbers 2.5 is stored as 2, and 2 / 10 is 0.2. Going from 2 to 6 in four steps
    // adds 1 each time, the first inside the assignment, so four frames are enough to finish. The
    // health bar falls from 100 to 40 in two frames, 30 each, passing 70. Four segments put a
    // boundary at exactly 0.5, which is why that value comes back unchanged. Clear also removes
    // the 0 and 1 at the ends of the list.
    Run(R"(
        bar.maxValue = 10
        bar.wholeNumbers = true
        bar.value = 2.5
        assert(bar.value == 2, bar.value)
        assert(math.abs(bar.normalizedValue - 0.2) < 1e-6)
        bar.m_LerpTime = 4
        bar.value = 6
        assert(bar.m_Lerping)
        frame(4)
        assert(bar.value == 6 and not bar.m_Lerping, bar.value)
        local full = false
        bar.m_LerpTime = 0
        bar:PlayFullAnim(function() full = true end)
        assert(full and bar.value == 0)

        hp.maxValue = 100
        assert(hp.value == 100)
        hp.lerpFrame = 2
        hp.value = 40
        frame(1)
        assert(hp.backSlider.value == 70, hp.backSlider.value)
        frame(1)
        assert(hp.backSlider.value == 40)

        drawer:SetGap(0.25)
        drawer:SetPercent(0.5)

        divide.slider = slider
        divide.prefab = prefab
        divide:SetWidth(400, function() bound = true end, nil)
        local placed = {}
        divide:SetItemBindFunction(function(node, index) placed[#placed + 1] = index end)
        divide:SetSize(4)
        assert(#divide.items == 4 and #placed == 4 and placed[4] == 4)
        divide:SetValue(0.5)
        assert(math.abs(sliderValue() - 0.5) < 1e-6)
        divide:Clear()
        assert(#divide.itemPercents == 0)
    )");
    // The values the script passed to SetGap and SetPercent arrive in the drawer's material
    // instance.
    EXPECT_FLOAT_EQ(0.25f, line->GetComponent<HPLineDrawer>()->m_Instance->GetFloat("PerSplitWidth"));
    EXPECT_FLOAT_EQ(0.5f, line->GetComponent<HPLineDrawer>()->m_Instance->GetFloat("ShowPercent"));
}

}  // namespace
}  // namespace QV::test
