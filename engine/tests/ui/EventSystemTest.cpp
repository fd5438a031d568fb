/*
 * Drives the event system with made-up pointer input and checks which objects it hits and which
 * events they are sent, in what order. Most tests build canvases and graphics at known pixel
 * positions and either cast a ray, comparing the names of the hits, or pass moves, presses and
 * releases to ProcessPointer. Logging components append what they receive to one shared list, so
 * the order across several objects can be compared as a whole. Casts reuse work from earlier
 * casts, and two table-driven tests change the scene between casts to show that no stale result
 * comes through. The last test feeds the pointer through Input and the frame loop instead.
 */
#include "engine/ui/events/EventSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/events/EventHandlers.h"

namespace engine {
namespace {

// Shared by the logging components and handlers, and global so that they need no pointer to the
// running test. The fixture empties it before each test; a test that looks at a second gesture on
// its own clears it again.
std::vector<std::string> events;

// Records the pointer events it is told of, as "tag event".
class PointerLog : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerClickHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
  public:
    explicit PointerLog(std::string tag) : tag_(std::move(tag)) {}
    void OnPointerDown(PointerEventData&) override { Add("down"); }
    void OnPointerUp(PointerEventData&) override { Add("up"); }
    void OnPointerClick(PointerEventData&) override { Add("click"); }
    void OnPointerEnter(PointerEventData&) override { Add("enter"); }
    void OnPointerExit(PointerEventData&) override { Add("exit"); }

  protected:
    void Add(const char* what) { events.push_back(tag_ + " " + what); }

  private:
    std::string tag_;
};

// Logs the drag, drop and scroll events into the same list as PointerLog, so that a node carrying
// both shows how drags and presses interleave. It is a separate component because having a drag
// handler changes how a press is treated.
class DragLog : public Component,
                public IInitializePotentialDragHandler,
                public IBeginDragHandler,
                public IDragHandler,
                public IEndDragHandler,
                public IDropHandler,
                public IScrollHandler {
  public:
    explicit DragLog(std::string tag) : tag_(std::move(tag)) {}
    void OnInitializePotentialDrag(PointerEventData&) override { Add("potential drag"); }
    void OnBeginDrag(PointerEventData&) override { Add("begin drag"); }
    void OnDrag(PointerEventData&) override { Add("drag"); }
    void OnEndDrag(PointerEventData&) override { Add("end drag"); }
    void OnDrop(PointerEventData&) override { Add("drop"); }
    void OnScroll(PointerEventData&) override { Add("scroll"); }

  private:
    void Add(const char* what) { events.push_back(tag_ + " " + what); }
    std::string tag_;
};

// The screen is the overlay canvas's plane: a screen point is the same point of the canvas, whose centre is
// at the origin.
class EventSystemTest : public testing::Test {
  protected:
    EventSystemTest() {
        // The event list and the input state are global and would otherwise carry over from the
        // previous test. Input is reset in the destructor as well, so nothing queued here reaches
        // tests that don't use this fixture.
        events.clear();
        Input::Reset();
    }
    ~EventSystemTest() override { Input::Reset(); }

    Node* MakeCanvas(const char* name, int order, bool marker = true, Node* parent = nullptr) {
        Node* node = RectTransform::CreateNode(name, parent);
        Canvas* canvas = node->AddComponent<Canvas>();
        canvas->SetSortingOrder(order);
        // A nested canvas is given its own sorting, without which its order would have no effect;
        // a test that wants the inherited order switches this off again.
        canvas->SetOverrideSorting(parent != nullptr);
        // The raycaster is the marker that makes a canvas's graphics hittable. Leaving it out
        // gives a canvas whose graphics are never reported.
        if (marker) node->AddComponent<GraphicRaycaster>();
        return node;
    }
    // A graphic over [centre - size / 2, centre + size / 2].
    Graphic* MakeGraphic(const char* name, Node* parent, glm::vec2 centre = {50, 50},
                         glm::vec2 size = {100, 100}) {
        Node* node = RectTransform::CreateNode(name, parent);
        RectTransform::Of(node)->SetAnchoredPosition(centre);
        RectTransform::Of(node)->SetSizeDelta(size);
        return node->AddComponent<Graphic>();
    }
    std::vector<std::string> HitNames(glm::vec2 point) { return HitNamesOf(system, point); }
    // Casts at one point with pointer data made just for this call, leaving the system's own
    // pointer state alone. Static, so that any event system can be asked, not just the fixture's.
    static std::vector<std::string> HitNamesOf(EventSystem* system, glm::vec2 point) {
        PointerEventData data(system);
        data.position = point;
        std::vector<RaycastResult> hits;
        system->RaycastAll(data, hits);
        std::vector<std::string> names;
        for (const RaycastResult& hit : hits) names.push_back(hit.GameObject()->Name());
        return names;
    }
    // The hits of a system that has cast before, and checked against a system that never has.
    std::vector<std::string> HitNamesAgainstAFreshCast(glm::vec2 point) {
        // The long-lived system casts first, so its answer can't owe anything to work done by the
        // fresh one.
        const std::vector<std::string> kept = HitNames(point);
        Node* freshNode = Node::Create("fresh system");
        EventSystem* fresh = freshNode->AddComponent<EventSystem>();
        EXPECT_EQ(HitNamesOf(fresh, point), kept) << "a fresh cast differs";
        // A system enabled later takes over as the current one, so the fresh one must not stay
        // behind.
        DestroyImmediate(freshNode);
        return kept;
    }
    // The two flags say whether the button went down or came up in this step. A plain move has
    // neither, also while the button is held: the system itself remembers that a press is going
    // on.
    void Press(glm::vec2 at) { system->ProcessPointer({at, true, false}); }
    void MoveTo(glm::vec2 at) { system->ProcessPointer({at, false, false}); }
    void Release(glm::vec2 at) { system->ProcessPointer({at, false, true}); }

    // Declared before the system because members are initialized in this order, and the system's
    // node is to be created with a player in place.
    Player player;
    EventSystem* system = Node::Create("EventSystem")->AddComponent<EventSystem>();
};

// Hits are ordered by canvas first, higher sorting order in front, and then within a canvas by
// draw order, later in front. Apart from "elsewhere", the graphics all cover [0, 100], so each one
// missing from the result was skipped for its state and not for its position.
TEST_F(EventSystemTest, RaycastsFindTheFrontMostFirstAndSkipWhatTakesNoRaycasts) {
    Node* low = MakeCanvas("low", 0);
    Node* high = MakeCanvas("high", 2000);
    MakeGraphic("under", low);
    MakeGraphic("earlier", high);
    MakeGraphic("later", high);
    MakeGraphic("elsewhere", high, {500, 500});
    MakeGraphic("no target", high)->SetRaycastTarget(false);
    MakeGraphic("disabled", high)->SetEnabled(false);
    MakeGraphic("inactive", high)->GetNode()->SetActive(false);
    Node* fading = RectTransform::CreateNode("fading", high);
    // The group speaks for everything below it: the graphic inside is itself an ordinary raycast
    // target.
    fading->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    MakeGraphic("in fading group", fading);
    Node* open = RectTransform::CreateNode("open", high);
    // A group with its default settings lets raycasts reach its children, so having a group is not
    // by itself a reason to be skipped.
    open->AddComponent<CanvasGroup>();
    MakeGraphic("in open group", open);
    // With order 3000 this graphic, like the one with its marker off, would come first if it were
    // hit at all.
    MakeGraphic("no marker", MakeCanvas("unmarked", 3000, false));
    Node* switchedOff = MakeCanvas("switched off", 3000);
    switchedOff->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    MakeGraphic("marker off", switchedOff);
    MakeGraphic("no canvas", nullptr);

    EXPECT_EQ((std::vector<std::string>{"in open group", "later", "earlier", "under"}), HitNames({50, 50}));
    // This graphic covers 450 to 550 both ways, which holds the point (480, 520) while the others
    // end at 100.
    EXPECT_EQ((std::vector<std::string>{"elsewhere"}), HitNames({480, 520}));
    EXPECT_TRUE(HitNames({-10, -10}).empty());
}

// The effective orders are 150 for "front", 100 for the page and for the canvas that inherits from
// it, and -5 for "back".
TEST_F(EventSystemTest, ANestedCanvasSortsByItsOwnOrderOnlyWhenItOverridesSorting) {
    Node* page = MakeCanvas("page", 100);
    MakeGraphic("page graphic", page);
    Node* inherits = MakeCanvas("inherits", 5000, true, page);
    // MakeCanvas turned the override on because there is a parent. Once it is off, the 5000 is
    // ignored; otherwise "inheriting" would come first.
    inherits->GetComponent<Canvas>()->SetOverrideSorting(false);
    MakeGraphic("inheriting", inherits);  // order 100, later in draw order than the page graphic
    MakeGraphic("front", MakeCanvas("overrides", 150, true, page));
    // A child canvas can end up behind its own parent: -5 is below the page's 100, although the
    // child comes later in the hierarchy.
    MakeGraphic("back", MakeCanvas("overrides low", -5, true, page));
    EXPECT_EQ((std::vector<std::string>{"front", "inheriting", "page graphic", "back"}), HitNames({10, 10}));
}

// Casts keep the walk and the rectangles between them: whatever moves, hides or reorders a graphic between
// two casts at one point must show in the second.
TEST_F(EventSystemTest, ACastAfterAnotherSeesEveryChangeToWhatItHits) {
    struct Scene {
        Node* back;
        Node* front;
        Node* holder;  // in an open group on the front canvas
        Graphic* a;    // in the holder, over [0, 100]
        Graphic* b;    // on the back canvas, over [0, 100]
    };
    struct Case {
        const char* change;
        // A plain function pointer suffices, since the lambdas capture nothing and find all they
        // need in the scene.
        void (*apply)(Scene&);
        std::vector<std::string> hits;
    };
    const std::vector<std::string> onlyB{"b"};
    const Case cases[] = {
        {"moved",
         [](Scene& s) {
             // The rectangle now spans 450 to 550, away from the point (20, 20) at which every
             // case is cast.
             RectTransform::Of(s.a->GetNode())->SetAnchoredPosition({500, 500});
         },
         onlyB},
        {"its parent moved",
         [](Scene& s) {
             // Only the parent changes, and a is carried along to x from 300 to 400. What was kept
             // for a must be dropped although nothing on a itself was touched.
             s.holder->GetTransform().SetLocalPosition({300, 0, 0});
         },
         onlyB},
        {"its parent shrunk",
         [](Scene& s) {
             // Scaling by 0.1 about the holder's origin turns [0, 100] into [0, 10], which no
             // longer reaches 20.
             s.holder->GetTransform().SetLocalScale({0.1f, 0.1f, 1});
         },
         onlyB},
        {"its parent turned edge-on",
         [](Scene& s) {
             // Turned a quarter about the x axis, the rectangle has no height left on the canvas
             // plane, so there is no area to hit.
             s.holder->GetTransform().SetLocalEulerAngles({90, 0, 0});
         },
         onlyB},
        {"its pivot moved",
         [](Scene& s) {
             // The position stays at (50, 50) but now marks the lower left corner, so the
             // rectangle spans 50 to 150.
             RectTransform::Of(s.a->GetNode())->SetPivot({0, 0});
         },
         onlyB},
        {"resized",
         [](Scene& s) {
             // Shrinks about the centred pivot to 45 to 55.
             RectTransform::Of(s.a->GetNode())->SetSizeDelta({10, 10});
         },
         onlyB},
        {"no longer a target", [](Scene& s) { s.a->SetRaycastTarget(false); }, onlyB},
        {"its group blocks", [](Scene& s) { s.holder->GetComponent<CanvasGroup>()->blocksRaycasts = false; },
         onlyB},
        {"its canvas sorts behind",
         [](Scene& s) { s.front->GetComponent<Canvas>()->SetSortingOrder(-5); },
         {"b", "a"}},
        {"its canvas disabled", [](Scene& s) { s.front->GetComponent<Canvas>()->SetEnabled(false); }, onlyB},
        {"its marker disabled",
         [](Scene& s) { s.front->GetComponent<GraphicRaycaster>()->SetEnabled(false); }, onlyB},
        {"its parent deactivated", [](Scene& s) { s.holder->SetActive(false); }, onlyB},
        {"moved to the back canvas, after b",
         [](Scene& s) { s.a->GetNode()->GetTransform().SetParent(&s.back->GetTransform(), false); },
         {"a", "b"}},
        {"b moved after a sibling drawn later",
         [](Scene& s) {
             // The new sibling is drawn over b until b is moved to the end. In the result b
             // therefore comes before "later", while a stays first because its canvas sorts in
             // front.
             Node* later = RectTransform::CreateNode("later", s.back);
             RectTransform::Of(later)->SetAnchoredPosition({50, 50});
             later->AddComponent<Graphic>();
             s.b->GetNode()->GetTransform().SetAsLastSibling();
         },
         {"a", "b", "later"}},
        {"destroyed", [](Scene& s) { DestroyImmediate(s.a->GetNode()); }, onlyB},
        {"covered by a new graphic",
         [](Scene& s) {
             // Added to the holder after a, so it is drawn over a and must be hit first. No size
             // is set; the default has to reach from the centre at 50 down to 20.
             Node* cover = RectTransform::CreateNode("cover", s.holder);
             RectTransform::Of(cover)->SetAnchoredPosition({50, 50});
             cover->AddComponent<Graphic>();
         },
         {"cover", "a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Built anew for each case, because some changes destroy, reparent or disable parts of it.
        Scene scene;
        scene.back = MakeCanvas("back", 0);
        scene.front = MakeCanvas("front", 10);
        scene.holder = RectTransform::CreateNode("holder", scene.front);
        scene.holder->AddComponent<CanvasGroup>();
        scene.a = MakeGraphic("a", scene.holder);
        scene.b = MakeGraphic("b", scene.back);
        // More than a check of the setup: this cast is what fills the state the system keeps.
        // Without it the cast after the change would start from nothing and could not be stale.
        ASSERT_EQ((std::vector<std::string>{"a", "b"}), HitNames({20, 20}));
        c.apply(scene);
        EXPECT_EQ(c.hits, HitNamesAgainstAFreshCast({20, 20}));
        // The same point again, with nothing changed in between.
        EXPECT_EQ(c.hits, HitNames({20, 20}));
        // Canvases left standing would be hit in the next case as well. The two roots take
        // everything with them, including nodes that a change added or moved.
        DestroyImmediate(scene.back);
        DestroyImmediate(scene.front);
    }
}

// A canvas seen through a camera: its hits also follow the camera and the screen.
TEST_F(EventSystemTest, ACastAfterAnotherSeesEveryChangeOfTheCameraAndTheScreen) {
    struct Case {
        const char* change;
        void (*apply)(Camera&, Canvas&);
    };
    const Case cases[] = {
        {"the camera moved",
         [](Camera& cam, Canvas&) {
             // The camera looks 200 units further right, so the point now shows (260, 60), past
             // the graphic's right edge at 100.
             cam.GetTransform().SetLocalPosition({200, 0, -1000});
         }},
        {"the camera zoomed out", [](Camera& cam, Canvas&) { cam.SetOrthographicSize(1080); }},
        {"the camera's projection, wide",
         [](Camera& cam, Canvas&) {
             // At a distance of 1000 the half height seen is 1000 * tan(60°), about 1732 units
             // over 540 pixels. A pixel is then about 3.2 units and the point lands near 192,
             // outside the graphic.
             cam.SetOrthographic(false);
             cam.SetFieldOfView(120);
         }},
        {"the screen", [](Camera&, Canvas&) { Screen::SetResolution(3840, 2160); }},
        {"the canvas lost its camera", [](Camera&, Canvas& canvas) { canvas.SetWorldCamera(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Set inside the loop because one of the cases changes it, and the numbers below hold for
        // this resolution.
        Screen::SetResolution(1920, 1080);
        // Half the screen's height as the orthographic size: a pixel is a unit, the screen's centre the
        // origin.
        Node* camNode = Node::Create("camera");
        camNode->GetTransform().SetLocalPosition({0, 0, -1000});
        Camera* cam = camNode->AddComponent<Camera>();
        cam->SetOrthographic(true);
        cam->SetOrthographicSize(540);
        Node* world = MakeCanvas("world", 0);
        Canvas* canvas = world->GetComponent<Canvas>();
        canvas->SetRenderMode(RenderMode::WorldSpace);
        canvas->SetWorldCamera(cam);
        MakeGraphic("seen", world);
        // 60 pixels right of and above the centre, which is (60, 60) on the canvas and inside the
        // graphic's [0, 100].
        const glm::vec2 point{960 + 60, 540 + 60};
        ASSERT_EQ((std::vector<std::string>{"seen"}), HitNames(point));
        c.apply(*cam, *canvas);
        EXPECT_TRUE(HitNamesAgainstAFreshCast(point).empty());
        DestroyImmediate(world);
        DestroyImmediate(camNode);
    }
    Screen::SetResolution(1920, 1080);
}

TEST_F(EventSystemTest, APressInPlaceIsAPressReleaseAndClick) {
    Node* canvas = MakeCanvas("canvas", 0);
    MakeGraphic("target", canvas)->GetNode()->AddComponent<PointerLog>("target");
    // Entering is caused by the pointer's position alone, so it is logged before the press.
    MoveTo({40, 40});
    Press({40, 40});
    MoveTo({45, 42});  // within the drag threshold, and there is no drag handler anyway
    Release({45, 42});
    // The exit is sent when a later step finds the pointer elsewhere; the release itself leaves
    // the object entered.
    MoveTo({300, 300});
    EXPECT_EQ(
        (std::vector<std::string>{"target enter", "target down", "target up", "target click", "target exit"}),
        events);
}

// One object takes both the press and the drag, so the start of the drag doesn't cancel the press.
// It therefore still gets its release and click at the end, followed by the drop, as it is also
// what lies under the pointer, and the end of the drag.
TEST_F(EventSystemTest, ADragOnAHandlerOfEverythingReleasesAndClicksBeforeTheDropAndTheEndOfTheDrag) {
    Node* canvas = MakeCanvas("canvas", 0);
    Node* all = MakeGraphic("all", canvas)->GetNode();
    all->AddComponent<PointerLog>("all");
    all->AddComponent<DragLog>("all");
    // There is no move before this press, so the press itself has to send the enter first.
    Press({20, 50});
    MoveTo({25, 50});  // 5 px: not a drag yet
    // The step that begins the drag also sends the first drag event, which is why the moves to 30,
    // 40 and 50 give three of them.
    MoveTo({30, 50});  // 10 px: the drag begins
    MoveTo({40, 50});
    MoveTo({50, 50});  // 30 px from the press
    Release({50, 50});
    EXPECT_EQ(
        (std::vector<std::string>{"all enter", "all down", "all potential drag", "all begin drag", "all drag",
                                  "all drag", "all drag", "all up", "all click", "all drop", "all end drag"}),
        events);
    // The release leaves neither a drag nor a pressed object behind, so the next gesture starts
    // afresh.
    EXPECT_FALSE(system->Pointer().dragging);
    EXPECT_EQ(nullptr, system->Pointer().pointerPress.Get());
}

// The press goes to the button and the drag to its parent, the nearest object that handles drags.
// As these two differ, the button is released as soon as the drag begins and its click is given
// up, even if the pointer comes up over it.
TEST_F(EventSystemTest, AButtonUnderADragHandlerGetsItsReleaseAtTheDragStartAndNoClick) {
    Node* canvas = MakeCanvas("canvas", 0);
    Node* scroll = MakeGraphic("scroll", canvas, {100, 100}, {200, 200})->GetNode();
    scroll->AddComponent<DragLog>("scroll");
    // Centred in its parent, the button covers 60 to 140 on the canvas, so x = 130 at the end is
    // still over it.
    Node* buttonNode = MakeGraphic("button", scroll, {0, 0}, {80, 80})->GetNode();
    buttonNode->AddComponent<PointerLog>("button");
    int clicks = 0;
    buttonNode->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });

    Press({100, 100});
    // 15 pixels are past the threshold: this one step gives the begin of the drag, the button's
    // release and the first drag event, in that order.
    MoveTo({115, 100});
    MoveTo({130, 100});
    Release({130, 100});  // still over the button
    EXPECT_EQ((std::vector<std::string>{"button enter", "button down", "scroll potential drag",
                                        "scroll begin drag", "button up", "scroll drag", "scroll drag",
                                        "scroll drop", "scroll end drag"}),
              events);
    EXPECT_EQ(0, clicks);

    // Without a drag, the same button clicks.
    events.clear();
    // No enter is expected this time, because the pointer has been over the button since the last
    // gesture.
    Press({130, 100});
    Release({130, 100});
    // A press announces the potential drag whether or not one follows; with no movement it comes
    // to nothing and the click goes through.
    EXPECT_EQ((std::vector<std::string>{"button down", "scroll potential drag", "button up", "button click"}),
              events);
    EXPECT_EQ(1, clicks);
}

// The distance is measured in a straight line and 10 itself counts. (6, 8) is exactly 10 and
// drags, (6, 7) is about 9.2 and doesn't, though both go equally far in x. The direction makes no
// difference, as (0, -12) shows.
TEST_F(EventSystemTest, TheDragBeginsAtTenPixelsFromThePress) {
    struct Case {
        glm::vec2 to;
        bool drags;
    };
    const Case cases[] = {
        {{9, 0}, false}, {{10, 0}, true}, {{6, 8}, true}, {{6, 7}, false}, {{0, -12}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << ", " << c.to.y);
        Node* canvas = MakeCanvas("canvas", 0);
        MakeGraphic("target", canvas)->GetNode()->AddComponent<DragLog>("t");
        events.clear();
        Press({50, 50});
        MoveTo(glm::vec2(50, 50) + c.to);
        EXPECT_EQ(c.drags, system->Pointer().dragging);
        // Ends the press before the target is destroyed, so no case hands a held button or a
        // running drag to the next.
        Release(glm::vec2(50, 50) + c.to);
        DestroyImmediate(canvas);
    }
}

// On the canvas the left half of the panel is covered by one child and the right half by the
// other. Crossing from one to the other leaves the pointer inside the panel, so the panel is told
// nothing. Enters go from the child up to the parent, and so do exits.
TEST_F(EventSystemTest, MovingBetweenObjectsLeavesAndEntersBelowTheirCommonParent) {
    Node* canvas = MakeCanvas("canvas", 0);
    Node* panel = MakeGraphic("panel", canvas, {100, 50}, {200, 100})->GetNode();
    panel->AddComponent<PointerLog>("panel");
    MakeGraphic("left", panel, {-50, 0}, {100, 100})->GetNode()->AddComponent<PointerLog>("left");
    MakeGraphic("right", panel, {50, 0}, {100, 100})->GetNode()->AddComponent<PointerLog>("right");
    MoveTo({20, 50});
    MoveTo({180, 50});
    MoveTo({500, 500});
    EXPECT_EQ((std::vector<std::string>{"left enter", "panel enter", "left exit", "right enter", "right exit",
                                        "panel exit"}),
              events);
}

TEST_F(EventSystemTest, ScrollGoesToTheNearestScrollHandlerUnderThePointer) {
    Node* canvas = MakeCanvas("canvas", 0);
    Node* list = MakeGraphic("list", canvas)->GetNode();
    list->AddComponent<DragLog>("list");
    // The row is in front at the pointer but handles no scrolling, so the event climbs to its
    // parent.
    MakeGraphic("row", list, {0, 0}, {50, 50});
    system->ProcessPointer({{50, 50}, false, false, {0, -1}});
    EXPECT_EQ((std::vector<std::string>{"list scroll"}), events);
}

TEST_F(EventSystemTest, TheSelectionIsUpdatedEachFrameMovedAndLeftByAPressElsewhere) {
    // Handles the selection events and logs them; moves are logged with the number of their
    // direction, so (1, 0) and (0, -1) can be told apart as 2 and 3.
    struct Selectable : Component, ISelectHandler, IDeselectHandler, IUpdateSelectedHandler, IMoveHandler {
        void OnSelect(BaseEventData&) override { events.push_back("select"); }
        void OnDeselect(BaseEventData&) override { events.push_back("deselect"); }
        void OnUpdateSelected(BaseEventData&) override { events.push_back("update selected"); }
        void OnMove(AxisEventData& e) override {
            events.push_back("move " + std::to_string(static_cast<int>(e.moveDir)));
        }
    };
    Node* canvas = MakeCanvas("canvas", 0);
    Node* field = MakeGraphic("field", canvas)->GetNode();
    field->AddComponent<Selectable>();
    // A raycast target that can't be selected: pressing it clears the selection instead of moving
    // it.
    MakeGraphic("elsewhere", canvas, {300, 300});
    // Selecting sends the select event at once, before any frame has run.
    system->SetSelectedGameObject(field);
    player.RunFrame(0.02);
    system->Move({1, 0});
    system->Move({0, -1});
    Press({50, 50});  // on the selected object: it stays selected
    Release({50, 50});
    EXPECT_EQ(field, system->CurrentSelectedGameObject());
    Press({300, 300});
    EXPECT_EQ(nullptr, system->CurrentSelectedGameObject());
    // With nothing selected any more, this frame must not add a second "update selected" after the
    // deselect.
    player.RunFrame(0.02);
    EXPECT_EQ((std::vector<std::string>{"select", "update selected", "move 2", "move 3", "deselect"}),
              events);
}

TEST_F(EventSystemTest, TheFrameLoopTakesThePointerFromInputAndAButtonClicks) {
    Node* canvas = MakeCanvas("canvas", 0);
    Button* button = MakeGraphic("button", canvas)->GetNode()->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    player.RunFrame(0.02);
    // Input holds the press back until the next frame, so the frame has to run before the system
    // can know of it.
    Input::PressNextFrame({50, 50});
    player.RunFrame(0.02);
    // The press outlasts its frame: the object is remembered until the release arrives one frame
    // later and completes the click.
    EXPECT_EQ(button->GetNode(), system->Pointer().pointerPress.Get());
    Input::ReleaseNextFrame();
    player.RunFrame(0.02);
    EXPECT_EQ(1, clicks);

    // Only the current system runs: a second one enabled later takes over.
    EventSystem* second = Node::Create("second")->AddComponent<EventSystem>();
    EXPECT_EQ(second, EventSystem::Current());
    // Disabling the newer system hands the role back to the first, which was never switched off.
    second->SetEnabled(false);
    EXPECT_EQ(system, EventSystem::Current());
}

}  // namespace
}  // namespace engine
