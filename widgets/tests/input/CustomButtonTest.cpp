/*
 * Sends presses, releases and drags to button components and checks which listeners hear them and
 * in what order. In the click tests the scene objects' handlers and the button's listener append
 * to one list shared by the file, so a single comparison covers both who was called and when. The
 * fixture empties that list before each test and destroys the world's objects after it, which
 * keeps entries and components from leaking into the next test. Where the pointer's route doesn't
 * matter, a test calls the button's handler directly with a prepared event.
 */
#include "widgets/input/CustomButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "widgets/tests/input/PointerFixture.h"

namespace QV::test {
namespace {

using NR::CustomButton;

std::vector<std::string> heard;

class ClickLog : public engine::Component, public engine::IPointerClickHandler {
  public:
    explicit ClickLog(std::string tag) : tag_(std::move(tag)) {}
    void OnPointerClick(engine::PointerEventData&) override { heard.push_back(tag_ + " click"); }

  private:
    std::string tag_;
};

class CustomButtonTest : public PointerFixture {
  protected:
    CustomButtonTest() { heard.clear(); }
    ~CustomButtonTest() override { engine::World::Current().DestroyAll(); }
};

// The holder handles clicks yet is absent from the expected list. The passed click goes to the
// objects under the pointer one by one, and one that "front" has handled doesn't climb on to its
// parent.
TEST_F(CustomButtonTest, APassedClickReachesTheObjectsUnderTheButtonAfterItsListenerEachOnItsOwn) {
    // Behind the button, back to front: "back", then "front" whose parent listens but is no graphic.
    MakeGraphic("back")->AddComponent<ClickLog>("back");
    engine::Node* holder = engine::RectTransform::CreateNode("holder", canvas);
    holder->AddComponent<ClickLog>("holder");
    MakeGraphic("front", holder)->AddComponent<ClickLog>("front");
    auto* button = MakeGraphic("button")->AddComponent<CustomButton>();
    button->SetClickListener([](engine::PointerEventData&) { heard.push_back("button listener"); }, 7);
    button->passClickEvent = true;

    Press({40, 40});
    Release({40, 40});
    EXPECT_EQ((std::vector<std::string>{"button listener", "front click", "back click"}), heard);

    // Without the flag the click stops at the button.
    heard.clear();
    button->passClickEvent = false;
    Press({40, 40});
    Release({40, 40});
    EXPECT_EQ(std::vector<std::string>{"button listener"}, heard);
}

TEST_F(CustomButtonTest, PressAndReleasePlayTheirStatesOnlyWithAnAnimatorAndANameButAlwaysCallTheListener) {
    struct Case {
        const char* what;
        bool withAnimator;
        bool useAnimation;
        const char* downName;
        int expectedState;  // the state hash on layer 0 after the press; 0: nothing played
    };
    const Case cases[] = {
        {"plays the press state", true, true, "pressed", engine::Animator::StringToHash("pressed")},
        {"empty name plays nothing", true, true, "", 0},
        {"no animator", false, true, "pressed", 0},
        {"animation off", true, false, "pressed", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Node* node = MakeGraphic(c.what);
        auto* button = node->AddComponent<CustomButton>();
        // The node gets an animator in every case, and only the button's pointer to it is
        // withheld. This lets the state be read in the "no animator" case too, and shows that the
        // button doesn't look for an animator on its own node.
        engine::Animator* animator = node->AddComponent<engine::Animator>();
        if (c.withAnimator) button->animator = animator;
        button->useAnimation = c.useAnimation;
        button->downAnimationName = c.downName;
        int downs = 0;
        button->SetDownListener([&](engine::PointerEventData&) { ++downs; });
        engine::PointerEventData e = EventAt({40, 40});
        button->OnPointerDown(e);
        EXPECT_EQ(1, downs);
        EXPECT_EQ(c.expectedState, animator->GetCurrentAnimatorStateInfo(0).fullPathHash);
        // The down listener holds a reference to this round's counter, so the button goes before
        // the counter does.
        engine::DestroyImmediate(node);
    }
}

TEST_F(CustomButtonTest, ListenersReplaceAndTheHandOffAnswersFalseWithoutABeginDragListener) {
    auto* button = MakeGraphic("button")->AddComponent<CustomButton>();
    engine::PointerEventData e = EventAt({40, 40});
    EXPECT_FALSE(button->OnTargetBeginDrag(e));

    int first = 0, second = 0;
    // The second argument ends up in audioAssetID, so replacing the listener must replace that
    // number as well: 2 is expected below, not 1.
    button->SetClickListener([&](engine::PointerEventData&) { ++first; }, 1);
    button->SetClickListener([&](engine::PointerEventData&) { ++second; }, 2);
    button->OnPointerClick(e);
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, second);
    EXPECT_EQ(2, button->audioAssetID);
    button->ClearClickListener();
    button->OnPointerClick(e);
    EXPECT_EQ(1, second);

    button->SetBeginDragListener([](engine::PointerEventData&) { return true; });
    EXPECT_TRUE(button->OnTargetBeginDrag(e));
    button->ClearBeginDragListener();
    EXPECT_FALSE(button->OnTargetBeginDrag(e));
}

// Three moves of 20 px each, yet the listener is asked once: a refusal isn't followed by another
// question at the next move.
TEST_F(CustomButtonTest, AnEngineDragButtonRefusingTheDragStillHearsItsEnd) {
    auto* button = MakeGraphic("button")->AddComponent<NR::EngineDragCustomButton>();
    int asked = 0, ended = 0;
    button->SetBeginDragListener([&](engine::PointerEventData&) {
        ++asked;
        return false;
    });
    button->SetEndDragListener([&](engine::PointerEventData&) { ++ended; });
    DragAlong({20, 40}, {80, 40}, 3);
    EXPECT_EQ(1, asked);
    EXPECT_EQ(1, ended);
}

TEST_F(CustomButtonTest, AClickRectDrawsNothingAndIsStillHit) {
    engine::Node* area = engine::RectTransform::CreateNode("area", canvas);
    engine::RectTransform::Of(area)->SetAnchoredPosition({50, 50});
    // Sized and placed so that the press at (40, 40) falls inside.
    engine::RectTransform::Of(area)->SetSizeDelta({100, 100});
    auto* rect = area->AddComponent<UI::Components::ClickRect::ClickRect>();
    // Called directly so that the mesh can be read without running a frame. Zero vertices and
    // indices mean that the hit below can't depend on drawn geometry.
    rect->Rebuild();
    EXPECT_EQ(0, rect->Mesh().CurrentVertCount());
    EXPECT_EQ(0, rect->Mesh().CurrentIndexCount());
    area->AddComponent<ClickLog>("area");
    Press({40, 40});
    Release({40, 40});
    EXPECT_EQ(std::vector<std::string>{"area click"}, heard);
}

}  // namespace
}  // namespace QV::test
