// Scripts drive the navigation bars, the tab bar, its slider and the toggle view switch.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/anim/Animator.h"
#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Selectables.h"
#include "frame/tests/RunScript.h"
#include "widgets/nav/HorizontalNavigationBar.h"
#include "widgets/nav/NavigationBar.h"
#include "widgets/nav/TabBar.h"
#include "widgets/nav/TabBarSlider.h"
#include "widgets/nav/ToggleChange.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

using engine::Node;
using engine::RectTransform;

// Each test gets a fresh player and interpreter, since the framework constructs the fixture anew
// every time. Bars are assembled in C++ under an inactive root where their creation step depends
// on fields, then activated and handed to a script as globals. Helper functions published beside
// them let the script click buttons, advance a frame or query the visible state. Console output is
// off for the life of the fixture.
class NavBinding : public testing::Test {
  protected:
    NavBinding() {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();  // tab copies are made through templates
        RegisterWidgetsScriptClasses(env);
        // One call advances the player by a single step of 0.02, so a script decides exactly when
        // per-frame work happens.
        env.Global().Set("frame", std::function<void()>([this] { player.RunFrame(0.02); }));
    }
    ~NavBinding() override {
        // These four are static, so whatever a test assigned would outlive it. The destructor body
        // runs before the members are destroyed, so Lua functions stored here are dropped while
        // the interpreter still exists, and the next test starts with none.
        NR::NavigationBar::onPlayBackBtnAudio = nullptr;
        NR::NavigationBar::onPlayShareBtnAudio = nullptr;
        NR::NavigationBar::onPlayLockBtnAudio = nullptr;
        NR::NavigationBar::labelSelectAudio = nullptr;
        engine::Log::SetConsoleEnabled(true);
    }
    // A null node counts as inactive. Otherwise the node's own flag is read.
    static bool Active(const Node* node) { return node != nullptr && node->ActiveSelf(); }

    engine::Player player;
    binding::LuaEnv env;
};

constexpr glm::vec4 kRed{1, 0, 0, 1};
constexpr glm::vec4 kGrey{0.5f, 0.5f, 0.5f, 1};

TEST_F(NavBinding, NavigationBarSelectsOnceWithVetoAndSoundsInOrder) {
    Node* root = RectTransform::CreateNode("bar");
    root->SetActive(false);  // fields first, as a template sets them before the creation step
    std::vector<NR::NavigationLabel*> labels;
    for (int i = 0; i < 3; ++i) {
        Node* node = RectTransform::CreateNode("label" + std::to_string(i), root);
        auto* label = node->AddComponent<NR::NavigationLabel>();
        // Each label owns a text and a background, the two things by which a selection shows.
        label->text = RectTransform::CreateNode("text", node)->AddComponent<engine::RichText>();
        label->labelBg = RectTransform::CreateNode("bg", node);
        label->selectTextColor = kRed;
        label->defaultTextColor = kGrey;
        labels.push_back(label);
    }
    auto* back = RectTransform::CreateNode("back", root)->AddComponent<engine::Button>();
    auto* bar = root->AddComponent<NR::NavigationBar>();
    bar->backButton = back;
    // With this off, activation selects nothing. The script relies on that: it starts from index
    // -1 and makes the first selection itself.
    bar->isSelectTheFirst = false;
    for (auto* label : labels) bar->labels.push_back(label);
    root->SetActive(true);
    EXPECT_FALSE(Active(back->GetNode())) << "the creation step hides the buttons";

    env.Global().Set("bar", bar);
    // Besides returning the background's state, this checks that the text colour agrees with it:
    // red with the background on, grey with it off. Every `shown` call in the script therefore
    // tests both, for unselected labels as well.
    env.Global().Set("shown", std::function<bool(int)>([&](int i) {
                         const auto* label = labels[static_cast<size_t>(i)];
                         const bool bg = Active(label->labelBg.Get());
                         EXPECT_EQ(bg ? kRed : kGrey, label->text->Color()) << "label " << i;
                         return bg;
                     }));
    env.Global().Set("clickBack", std::function<void()>([&] { back->Click(); }));
    // A listener that returns true blocks the selection. Going from -1 to 1 asks nobody and plays
    // nothing, and selecting 1 again does nothing. The move to 2 is refused by the listener set
    // for all labels. Once label 2 has its own listener, only that one is asked: the log gains
    // 'asked 2' and no second 'veto 2'. The sound comes last, when SelectedIndex already reads 2.
    // `bar.labels[3]` is the label with index 2, because the list counts from 1 in Lua.
    RunScript(env, R"(
        local NB = QV.NR.NavigationBar
        events = {}
        local function note(e) events[#events + 1] = e end
        local function said() return table.concat(events, ',') end
        NB.labelSelectAudio = function() note('select sound ' .. bar.SelectedIndex) end
        NB.onPlayBackBtnAudio = function() note('back sound') end
        assert(bar.SelectedIndex == -1 and not shown(0) and not shown(1))
        bar:SetLabelsClickListener(function(i) note('veto ' .. i) return true end)

        bar:SelectIndex(1)
        assert(bar.SelectedIndex == 1 and shown(1) and said() == '', 'the first selection ignores the veto')
        bar:SelectIndex(1)
        bar:SelectIndex(2)
        assert(bar.SelectedIndex == 1 and shown(1) and not shown(2) and said() == 'veto 2', said())

        bar:SetLabelClickListener(2, function(i) note('asked ' .. i) return false end)
        bar.labels[3]:OnPointerClick(engine.PointerEventData.New())
        assert(bar.SelectedIndex == 2 and shown(2) and not shown(1))
        assert(said() == 'veto 2,asked 2,select sound 2', said())
        assert(bar.labels[3].IsSelected and not bar.labels[2].IsSelected)

        bar:SetLabelActive(2, true)
        assert(bar.SelectedIndex == 2 and not shown(2) and not bar.labels[3].IsSelected)
        bar:SelectIndex(2)
        assert(not shown(2) and said() == 'veto 2,asked 2,select sound 2', 'the recorded index still names it')

        bar:ChangeIndexWithoutLogic(0)
        assert(bar.SelectedIndex == 0 and shown(0) and not bar.labels[1].IsSelected, 'no veto, flags kept')
        events = {}
        bar:SetBackListener(function() note('back') end)
        clickBack()
        assert(said() == 'back sound,back', said())
        bar:SetLabelText(0, 'Home')
        bar:SetTitle('Title')
    )");
    // The script never activates the button directly, so it is visible by now through the bar's
    // own calls.
    EXPECT_TRUE(Active(back->GetNode()));
    EXPECT_EQ("Home", labels[0]->text->GetText());
}

// Only the clip for selecting is configured, so both states must be shown with that one clip: its
// end for selected, its first frame for unselected.
TEST_F(NavBinding, NavigationLabelWithTwoTextsSwapsThemAndSnapsItsAnimation) {
    Node* node = RectTransform::CreateNode("label");
    node->SetActive(false);
    auto* label = node->AddComponent<NR::NavigationLabel>();
    auto* normal = RectTransform::CreateNode("text", node)->AddComponent<engine::RichText>();
    auto* selected = RectTransform::CreateNode("selected", node)->AddComponent<engine::RichText>();
    auto* animator = node->AddComponent<engine::Animator>();
    // The clip lasts 1 and does not loop, so it has a definite end at which a selected label can
    // rest.
    animator->clips = {{"in", 1.0f, false}};
    label->text = normal;
    label->textSelect = selected;
    label->animator = animator;
    label->toSelect = "in";
    // Texts, animator and clip name are all in place before this runs the label's creation step.
    node->SetActive(true);
    env.Global().Set("label", label);
    RunScript(env, "label:ChangeStatus(true)");
    EXPECT_FALSE(Active(normal->GetNode()));
    EXPECT_TRUE(Active(selected->GetNode()));
    // No frame runs between the call and this check, so a normalized time of 1 can only come from
    // jumping to the end, not from playback.
    EXPECT_FLOAT_EQ(1.0f, animator->GetCurrentAnimatorStateInfo(0).normalizedTime) << "snapped to its end";
    RunScript(env, "label:ChangeStatus(false)");
    EXPECT_TRUE(Active(normal->GetNode()));
    EXPECT_FALSE(Active(selected->GetNode()));
    EXPECT_FLOAT_EQ(0.0f, animator->GetCurrentAnimatorStateInfo(0).normalizedTime)
        << "held at its first frame";
    // A speed of 0 is what keeps the clip on its first frame when later frames advance the
    // animator.
    EXPECT_FLOAT_EQ(0.0f, animator->speed);
}

TEST_F(NavBinding, HorizontalBarStartsOnItsDefaultAndAClickMovesTheSelection) {
    Node* root = RectTransform::CreateNode("bar");
    root->SetActive(false);
    auto* bar = root->AddComponent<NR::HorizontalNavigationBar>();
    // Starting on 1 rather than 0 tells the configured default apart from a bar that simply picks
    // its first label.
    bar->defaultSelectIndex = 1;
    std::vector<NR::HorizontalNavigationLable*> labels;
    for (int i = 0; i < 4; ++i) {
        Node* node = RectTransform::CreateNode("label" + std::to_string(i), root);
        auto* label = node->AddComponent<NR::HorizontalNavigationLable>();
        label->selectBg = RectTransform::CreateNode("on", node);
        // The selected background starts off and the normal one is left on, so labels that the bar
        // never touches already satisfy the one-of-two rule checked by `selected`.
        label->selectBg->SetActive(false);
        label->normalBg = RectTransform::CreateNode("off", node);
        label->icon = RectTransform::CreateNode("icon", node)->AddComponent<engine::Image>();
        // The icon starts inactive so that the end of the test can tell whether the failed icon
        // change switched it on.
        label->icon->GetNode()->SetActive(false);
        labels.push_back(label);
        bar->labels.push_back(label);
    }
    root->SetActive(true);
    env.Global().Set("bar", bar);
    // Exactly one of the two backgrounds must be active at every query. The answer is true only if
    // the visible state and the label's own flag both say selected.
    env.Global().Set("selected", std::function<bool(int)>([&](int i) {
                         const auto* label = labels[static_cast<size_t>(i)];
                         EXPECT_NE(Active(label->selectBg.Get()), Active(label->normalBg.Get())) << i;
                         return Active(label->selectBg.Get()) && label->isSelected;
                     }));
    // Label 1 is selected by activation alone. The click on `bar.labels[4]` is a click on index 3,
    // where the label's own action takes the place of the common one: `ran` holds 'third' and not
    // 'any'. Selecting 3 again while it is current must be harmless.
    RunScript(env, R"(
        assert(bar.CurSelectIndex == 1 and selected(1) and not selected(0) and not selected(3))
        ran = {}
        bar:AddLabelsClickAction(function() ran[#ran + 1] = 'any' end)
        bar:AddLableClickAction(3, function() ran[#ran + 1] = 'third' end)
        bar.labels[4]:OnPointerClick(engine.PointerEventData.New())
        assert(bar.CurSelectIndex == 3 and selected(3) and not selected(1), 'label 3 selected, 1 not')
        assert(table.concat(ran, ',') == 'third', table.concat(ran, ','))
        bar:Select(3)
        bar:SetLableIcon(2, 4711)  -- no asset for the id: nothing changes
        assert(bar:GetLableIcon(2) ~= nil)
    )");
    // The icon asked for in the script had no asset, so the image keeps both its inactive state
    // and its empty sprite.
    EXPECT_FALSE(Active(labels[2]->icon->GetNode()));
    EXPECT_EQ(nullptr, labels[2]->icon->GetSprite());
}

// A tab root of four children, one per kind of transition.
struct TabLook {
    Node* root;
    NR::TabBarItemTransitionArray transitions;
    // Both sprites below are cut from this texture.
    std::shared_ptr<engine::Texture> texture = std::make_shared<engine::Texture>(4, 4);
    // The transitions hold plain pointers to these sprites, so this object must live as long as a
    // bar may still apply them.
    std::unique_ptr<engine::Sprite> normal, selected;

    explicit TabLook(Node* parent, const std::string& name) : root(RectTransform::CreateNode(name, parent)) {
        // The order is fixed: the constructor and Expect both address the children by position,
        // from 0 for scale to 3 for the animation.
        for (const char* child : {"scale", "colour", "sprite", "anim"})
            RectTransform::CreateNode(child, root);
        root->Children()[1]->AddComponent<engine::Image>();
        root->Children()[2]->AddComponent<engine::Image>();
        root->Children()[3]->AddComponent<engine::Animator>()->clips = {{"enter", 1.0f, false},
                                                                        {"exit", 1.0f, false}};
        normal = std::make_unique<engine::Sprite>("normal", texture, engine::Rect{0, 0, 4, 4});
        selected = std::make_unique<engine::Sprite>("selected", texture, engine::Rect{0, 0, 4, 4});
        // The array is made from the root after its children exist, and the writes below rely on
        // it having an entry for each of the four, in child order.
        transitions = NR::TabBarItemTransitionArray::For(root);
        // This is a reference, so the writes below change the member itself and not a copy.
        auto& t = transitions.Transitions;
        t[0].TransitionType = NR::TabBarTransition::Scale;
        // Only the selected scale is set. Expect relies on the normal scale being 1 by default.
        t[0].SelectedScale = glm::vec3(2.0f);
        t[1].TransitionType = NR::TabBarTransition::Color;
        t[1].SelectedColor = kRed;
        t[1].NormalColor = kGrey;
        t[2].TransitionType = NR::TabBarTransition::SpriteSwap;
        t[2].NormalSprite = normal.get();
        t[2].SelectedSprite = selected.get();
        t[3].TransitionType = NR::TabBarTransition::Animation;
        t[3].OnEnterSelectAnim = "enter";
        t[3].OnExitSelectAnim = "exit";
    }
    // Every kind shows the one state.
    void Expect(bool isSelected) const {
        // A tab passes as unselected only after it has been left. Its colour must have been set to
        // grey and its "exit" clip started, which a tab that was never selected has not gone
        // through.
        const auto& c = root->Children();
        EXPECT_EQ(glm::vec3(isSelected ? 2.0f : 1.0f), c[0]->GetTransform().LocalScale());
        EXPECT_EQ(isSelected ? kRed : kGrey, c[1]->GetComponent<engine::Image>()->Color());
        EXPECT_EQ(isSelected ? selected.get() : normal.get(),
                  c[2]->GetComponent<engine::Image>()->GetSprite());
        EXPECT_TRUE(c[3]->GetComponent<engine::Animator>()->GetCurrentAnimatorStateInfo(0).IsName(
            isSelected ? "enter" : "exit"));
    }
};

TEST_F(NavBinding, StaticTabBarClicksAndIndexWritesRunTheTransitionsAndTheAction) {
    Node* root = RectTransform::CreateNode("tabs");
    root->SetActive(false);
    // The looks are kept for the whole test because they own the sprites that the bar's
    // transitions point to.
    std::vector<std::unique_ptr<TabLook>> tabs;
    std::vector<engine::Button*> buttons;
    for (int i = 0; i < 3; ++i) {
        tabs.push_back(std::make_unique<TabLook>(root, "tab" + std::to_string(i)));
        // The transitions are handed over before the bar exists, so the bar finds them on its
        // children when it is created.
        tabs.back()->root->AddComponent<NR::TabBarChild>()->Transition = tabs.back()->transitions;
        buttons.push_back(tabs.back()->root->AddComponent<engine::Button>());
        // This listener is attached before activation and fails the test if it ever runs. It
        // proves that the bar clears a button's listeners before adding its own.
        buttons.back()->onClick.AddListener([] { FAIL() << "the bar drops earlier listeners"; });
    }
    auto* bar = root->AddComponent<NR::TabBar>();
    root->SetActive(true);
    env.Global().Set("bar", bar);
    env.Global().Set("click",
                     std::function<void(int)>([&](int i) { buttons[static_cast<size_t>(i)]->Click(); }));
    // A click and a write to SelectIndex take the same path. Click 1 gives told = {1}, writing 2
    // gives {1, 2}, and then writing 2 and clicking 2 again add nothing. With three tabs,
    // GetChildSave accepts 0 to 2 and returns nil for -1 and 3 instead of failing.
    RunScript(env, R"(
        told = {}
        bar:AddClickListener(function(i) told[#told + 1] = i end)
        assert(bar.SelectIndex == -1 and bar:GetSelectedTransform() == nil)
        click(1)
        assert(bar.SelectIndex == 1 and told[1] == 1)
        bar.SelectIndex = 2
        assert(bar.SelectIndex == 2 and told[2] == 2)
        bar.SelectIndex = 2
        click(2)
        assert(#told == 2, 'the current index does nothing')
        assert(bar:GetChildSave(3) == nil and bar:GetChildSave(-1) == nil and bar:GetChildSave(0) ~= nil)
        assert(bar:SetAmount(2) == nil, 'a static bar makes no tabs')
    )");
    // Tab 1 was selected and then left, so all four of its transitions must have run back to
    // normal.
    tabs[1]->Expect(false);
    tabs[2]->Expect(true);
    // Tab 0 was never selected, so its colour and animation were never set. The full check would
    // fail on it, and only its scale is compared.
    EXPECT_EQ(glm::vec3(1.0f), tabs[0]->root->Children()[0]->GetTransform().LocalScale()) << "never touched";
}

// SetAmount is called twice with 2. It adds tabs rather than setting a total, so the second pair
// must answer to indices 2 and 3 and not start again at 0.
TEST_F(NavBinding, DynamicTabBarNumbersLaterTabsAfterTheEarlierOnes) {
    Node* tab = RectTransform::CreateNode("tab");
    // The template's only child is what the bar's single transition acts on.
    RectTransform::CreateNode("mark", tab);
    Node* root = RectTransform::CreateNode("tabs");
    root->SetActive(false);
    auto* bar = root->AddComponent<NR::TabBar>();
    bar->ItemType = NR::TabBarItem::Dynamic;
    bar->Prefab = tab;
    NR::TabBarItemTransition scale;
    scale.TransitionType = NR::TabBarTransition::Scale;
    scale.SelectedScale = glm::vec3(3.0f);
    // The transition is set on the bar itself, since the template carries none. Its one entry
    // pairs with the one child of each copy.
    bar->OverrideChildrenTransition.Transitions = {scale};
    root->SetActive(true);
    env.Global().Set("bar", bar);
    // The template has no button, so a button found here was supplied by the bar. The result of
    // Click is returned so that the script can assert that the click was accepted.
    env.Global().Set(
        "click", std::function<bool(int)>([&](int i) {
            return root->Children()[static_cast<size_t>(i)]->GetComponent<engine::Button>()->Click();
        }));
    env.Global().Set(
        "markScale", std::function<float(int)>([&](int i) {
            return root->Children()[static_cast<size_t>(i)]->Children()[0]->GetTransform().LocalScale().x;
        }));
    // Each pass selects one more tab and checks that its mark is scaled to 3 while the one before
    // has gone back to 1. Tab 0 has no predecessor, hence the `i == 0` escape. A numbering that
    // restarted would show at i = 2, where the bar would report index 0.
    RunScript(env, R"(
        assert(#bar:SetAmount(2) == 2 and #bar:SetAmount(2) == 2)
        told = {}
        bar:AddClickListener(function(i) told[#told + 1] = i end)
        for i = 0, 3 do
            assert(click(i))
            assert(bar.SelectIndex == i, 'tab ' .. i .. ' selected ' .. bar.SelectIndex)
            assert(markScale(i) == 3 and (i == 0 or markScale(i - 1) == 1))
        end
        assert(table.concat(told, ',') == '0,1,2,3', table.concat(told, ','))
    )");
    // Two calls of two tabs make four children. The template is a separate node outside the root
    // and is not counted.
    EXPECT_EQ(4u, root->Children().size());
}

TEST_F(NavBinding, SliderEdgesFollowTheirFactorsTowardsTheTarget) {
    struct Case {
        const char* name;
        glm::vec4 target;   // centre x, y, width, height
        float left, right;  // edges with inter1 1 and inter2 0
    };
    // Resting at x 100, 40 wide: edges 80 and 120.
    const Case cases[] = {
        {"left: the leading left edge reaches the target, the right stays", {20, 0, 30, 10}, 5, 120},
        {"right: the leading right edge reaches the target, the left stays", {200, 0, 30, 10}, 80, 215},
    };
    Node* parent = RectTransform::CreateNode("strip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own slider, so the second starts from rest and not from where the
        // first one stopped.
        Node* node = RectTransform::CreateNode("slider", parent);
        RectTransform::Of(node)->SetSizeDelta({40, 8});
        node->GetTransform().SetLocalPosition({100, 0, 0});
        auto* slider = node->AddComponent<NR::TabBarSlider>();
        env.Global().Set("slider", slider);
        env.Global().Set("target", c.target);
        // Move resets inter1 to 0, so the factors have to be written after it. Setting them by
        // hand to 1 and 0 puts the slider at a known stage of its movement, and the single frame
        // then turns the factors into edges.
        RunScript(env, R"(
            assert(slider.length == 40 and slider.edgeLR[1] == 80 and slider.edgeLR[2] == 120)
            slider:Move(target)
            assert(slider.running and slider.inter1 == 0)
            slider.inter1 = 1
            slider.inter2 = 0
            frame()
        )");
        EXPECT_FLOAT_EQ(c.left, slider->edgeLR.x);
        EXPECT_FLOAT_EQ(c.right, slider->edgeLR.y);
        // The edges decide the rectangle: its position is their midpoint and its width is their
        // distance, while the height keeps its 8.
        EXPECT_FLOAT_EQ((c.left + c.right) / 2, node->GetTransform().LocalPosition().x);
        EXPECT_FLOAT_EQ(c.right - c.left, RectTransform::Of(node)->GetRect().Size().x);
        EXPECT_FLOAT_EQ(8.0f, RectTransform::Of(node)->GetRect().Size().y);
    }
}

TEST_F(NavBinding, ToggleChangeFollowsTheToggleAndSkipsEntriesWithoutText) {
    // The capture has to be in place first, because the error is logged while the component is
    // being added to the active node.
    engine::LogCapture log;
    Node* bare = RectTransform::CreateNode("bare");
    bare->AddComponent<NR::ToggleChange>();
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "缺失toggle组件引用"));

    Node* root = RectTransform::CreateNode("switch");
    root->SetActive(false);
    auto* toggle = root->AddComponent<engine::Toggle>();
    // The field is set before activation, so the component has to pick up the toggle's state in
    // its creation step and not from a later change.
    toggle->isOn = true;
    auto* change = root->AddComponent<NR::ToggleChange>();
    change->toggle = toggle;
    change->trueView = RectTransform::CreateNode("yes", root);
    change->falseView = RectTransform::CreateNode("no", root);
    auto* text = RectTransform::CreateNode("text", root)->AddComponent<engine::RichText>();
    // Each entry lists a text, its colour when on and its colour when off. The entry without a
    // text comes first, so the second one is coloured only if the loop carries on past the gap.
    change->colorTexts = {{nullptr, kGrey, kGrey}, {text, kRed, kGrey}};
    root->SetActive(true);
    // No frame has run yet, so the value, the views and the colour must all have been applied on
    // activation.
    EXPECT_TRUE(change->value);
    EXPECT_TRUE(Active(change->trueView.Get()));
    EXPECT_FALSE(Active(change->falseView.Get()));
    EXPECT_EQ(kRed, text->Color());
    env.Global().Set("change", change);
    env.Global().Set("toggleOff", std::function<void()>([&] { toggle->SetIsOn(false); }));
    // The component does not react to the toggle's change at once. Its value stays true right
    // after the switch and turns false only when a frame lets it read the toggle again.
    RunScript(env, R"(
        toggleOff()
        assert(change.value, 'polled on the next frame')
        frame()
        assert(not change.value)
    )");
    EXPECT_FALSE(Active(change->trueView.Get()));
    EXPECT_TRUE(Active(change->falseView.Get()));
    EXPECT_EQ(kGrey, text->Color());
}

}  // namespace
}  // namespace QV::test
