/*
 * Checks buttons that hand their click on to objects lying behind them, under different rules for
 * how far it goes and who may receive it. A common stack of three clickable objects sits under the
 * pointer, and each adds its name to a shared list when clicked, so the list shows which were
 * reached and in what order. The button under test is made last and so lies in front. Its own
 * callbacks decide whether anything is passed, or are told how the passing went.
 */
#include "widgets/input/PassThroughButtons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "widgets/layout/LayoutMarkers.h"
#include "widgets/tests/input/PointerFixture.h"

namespace QV::test {
namespace {

std::vector<std::string> clicked;

class ClickLog : public engine::Component, public engine::IPointerClickHandler {
  public:
    void OnPointerClick(engine::PointerEventData&) override { clicked.push_back(GetNode()->Name()); }
};

// Three clickable objects, "A" in front of "B" in front of "C", and in front of them all the object under
// test.
class PassThroughButtonsTest : public PointerFixture {
  protected:
    PassThroughButtonsTest() {
        clicked.clear();
        // Later objects lie in front, so they are created from back to front. Inserting at the
        // beginning turns the list round: objects[0] is "A", the nearest.
        for (const char* name : {"C", "B", "A"}) objects.insert(objects.begin(), Clickable(name));
    }
    ~PassThroughButtonsTest() override { engine::World::Current().DestroyAll(); }

    engine::Node* Clickable(const char* name) {
        engine::Node* node = MakeGraphic(name);
        node->AddComponent<ClickLog>();
        return node;
    }
    void Click() {
        Press({40, 40});
        Release({40, 40});
    }

    std::vector<engine::Node*> objects;  // A, B, C
};

TEST_F(PassThroughButtonsTest, ThePassHandlerPassesByDepthToAllToATargetOrByAreaType) {
    auto* handler = MakeGraphic("handler")->AddComponent<NR::ClickButtonPassEventHandler>();
    // Captured by reference, so each case can change what the click function returns.
    bool answer = false;
    handler->AddClickAction([&] { return answer; });
    objects[0]->AddComponent<NR::SceneClickArea>()->clickAreaType = 2;
    objects[1]->AddComponent<NR::SceneClickArea>()->clickAreaType = 3;
    objects[2]->AddComponent<NR::SceneClickArea>()->clickAreaType = 3;
    engine::LogCapture log;

    struct Case {
        const char* what;
        bool answer;
        int depth;
        bool all;
        int areaType;
        engine::Node* target;
        std::vector<std::string> expected;
    };
    // A target or an area type overrides the depth: at depth 1 a plain pass would reach "A", but
    // the target case clicks "B", and type 3 skips "A", which has type 2. Without "all", only the
    // first object of the type is clicked.
    const Case cases[] = {
        {"the function says no", false, 3, true, 0, nullptr, {}},
        {"depth 2", true, 2, false, 0, nullptr, {"A", "B"}},
        {"depth 0 counts as one", true, 0, false, 0, nullptr, {"A"}},
        {"all", true, 1, true, 0, nullptr, {"A", "B", "C"}},
        {"a target", true, 1, false, 0, objects[1], {"B"}},
        {"area type 3, the first", true, 1, false, 3, nullptr, {"B"}},
        {"area type 3, all", true, 1, true, 3, nullptr, {"B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the function of the round before, so that one click asks exactly one function. All
        // four settings are then written anew and none carries over.
        handler->Clear();
        handler->AddClickAction([&] { return answer; });
        answer = c.answer;
        handler->SetPassDepth(c.depth);
        handler->SetPassAll(c.all);
        handler->SetPassAreaType(c.areaType);
        handler->SetPassTarget(c.target);
        clicked.clear();
        Click();
        EXPECT_EQ(c.expected, clicked);
    }
    EXPECT_TRUE(
        log.Contains("[ClickButtonPassEventHandler:PassEvent] Pass event by click area type, gameObject: C, "
                     "click area type: 3"));
    handler->Clear();
    clicked.clear();
    Click();
    EXPECT_TRUE(clicked.empty()) << "no click function: nothing is passed";
}

TEST_F(PassThroughButtonsTest, RunAllStopsAtTheNextRunAllAfterItsOwnCallback) {
    objects[1]->AddComponent<NR::ClickButtonRunAllAction>();
    auto* runAll = MakeGraphic("runAll")->AddComponent<NR::ClickButtonRunAllAction>();
    // A depth of 3 would reach "C", but "B" has a run-all button of its own. The passing ends
    // there, before "B" is clicked.
    runAll->depth = 3;
    runAll->AddOnClickAction([] { clicked.push_back("own"); });
    Click();
    EXPECT_EQ((std::vector<std::string>{"own", "A"}), clicked);

    engine::PointerEventData e = EventAt({40, 40});
    EXPECT_TRUE(runAll->EventAll(e));
    // No object lies at this point, and the result is then false.
    engine::PointerEventData nothing = EventAt({400, 400});
    EXPECT_FALSE(runAll->EventAll(nothing));
}

TEST_F(PassThroughButtonsTest, AGuideButtonPassesToTheFirstObjectAndTellsWhetherItWasTheTarget) {
    // It logs clicks as well, so its name would show up in the list if a click were given to it
    // instead of being carried past.
    engine::Node* background = Clickable("guide_bg");  // in front of A, behind the guide button
    auto* guide = MakeGraphic("guide_button")->AddComponent<NR::GuideButton>();
    std::vector<std::string> told;
    auto tell = [&](const char* name) {
        return [&told, name](bool hit) { told.push_back(std::string(name) + (hit ? " true" : " false")); };
    };

    struct Case {
        const char* what;
        bool normal;
        engine::Node* target;
        bool backgroundActive;
        std::vector<std::string> expectedClicked, expectedTold;
        bool expectedResult;
    };
    // With normal callbacks set, the first object behind the background is clicked whether or not
    // it is the target, and the callbacks hear which it was. With only the plain ones set, "A" and
    // "B" are skipped and the target "C" alone is clicked. Without a target nothing is clicked or
    // told.
    const Case cases[] = {
        {"normal, over the background then the target",
         true,
         objects[0],
         true,
         {"A"},
         {"preNormal true", "postNormal true"},
         true},
        {"normal, another object first",
         true,
         objects[1],
         false,
         {"A"},
         {"preNormal false", "postNormal false"},
         false},
        {"strict skips to the target", false, objects[2], true, {"C"}, {"pre true", "post true"}, true},
        {"no target", true, nullptr, true, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        guide->Clear();
        guide->AddOnClickAction(tell("pre"), true);
        guide->AddOnClickAction(tell("post"), false);
        // Setting these callbacks is what selects the normal way. The plain ones then stay silent,
        // although they are set in every case.
        if (c.normal) {
            guide->AddNormalClickAction(tell("preNormal"), true);
            guide->AddNormalClickAction(tell("postNormal"), false);
        }
        guide->SetTargetGameObject(c.target);
        background->SetActive(c.backgroundActive);
        clicked.clear();
        told.clear();
        engine::PointerEventData e = EventAt({40, 40});
        // The member pointer says which handler method is to be called on the object found.
        EXPECT_EQ(c.expectedResult, guide->EventAll(e, &engine::IPointerClickHandler::OnPointerClick));
        EXPECT_EQ(c.expectedClicked, clicked);
        EXPECT_EQ(c.expectedTold, told);
    }

    // Nothing under the guide button: every callback hears false.
    guide->SetTargetGameObject(objects[0]);
    // The last case left all four callbacks in place, so both the normal and the plain pair must
    // answer here.
    told.clear();
    engine::PointerEventData away = EventAt({400, 400});
    EXPECT_FALSE(guide->EventAll(away, &engine::IPointerClickHandler::OnPointerClick));
    EXPECT_EQ((std::vector<std::string>{"preNormal false", "postNormal false", "pre false", "post false"}),
              told);
}

}  // namespace
}  // namespace QV::test
