/*
 * Drives the drop-down list through simulated frames, mostly from C++ and once from Lua, and
 * checks where its groups and items land. The fixture parses a group and an item template from
 * JSON, builds a scroll area with the list on it and records what the item callback binds. A
 * typical test creates the groups, gives them sizes, runs frames so that rows in view take
 * objects, then moves the content or folds a group and looks again. Groups exist only once
 * SetContentNum has run, so sizing, folding and lookups come after it. The element aid is tested
 * apart, on a container of its own.
 */
#include "ui/list/LoopDropDownList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/anim/Animator.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/content/EngineComponents.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "ui/list/LayoutGroupElementManageAid.h"
#include "ui/page/PageRoot.h"
#include "ui/wrap_Ui.h"

namespace QV::UIFramework {
namespace {

// Groups 320 wide: a 30-unit header over items 90 x 40 with gaps 10, margins left 10, top and bottom 5: three
// items a row, rows 50 apart.
std::string GroupTemplate(float width = 320) {
    // The parameter reaches the component's width field alone; the rects stay 320 wide. At 320,
    // three items need 10 + 3 * 90 + 2 * 10 = 300 and a fourth would need 400. At 50 not even one
    // fits, since it needs 10 + 90.
    return R"({"name": "Group", "rect": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [320, 0]},
        "components": [{"type": "LoopDropDownContent", "fields": {"head": {"node": "Head"}, "content": {"node": "Items"},
            "width": )" +
           std::to_string(width) + R"(, "left": 10, "top": 5, "bottom": 5, "gapHor": 10, "gapVer": 10,
            "itemSize": [90, 40]}},
            {"type": "Animator", "fields": {"clips": [{"name": "head_in", "length": 1}]}}],
        "children": [
          {"name": "Head", "rect": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [320, 30]}},
          {"name": "Items", "rect": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [320, 0]}}]})";
}

// The clip lasts a second, so an item shown at 0.2 s is still playing it when the entrance test
// looks at 0.6 s.
constexpr const char* kItemTemplate = R"({"name": "Item", "rect": {"sizeDelta": [90, 40]},
    "components": [{"type": "LoopDropDownItem"},
                   {"type": "Animator", "fields": {"clips": [{"name": "item_in", "length": 1}]}}]})";

// Each test gets a fresh fixture and calls Make itself, because the list's fields have to be
// chosen before the list is activated. The element aid's test needs no list and skips Make.
class LoopDropDownListTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // The templates name their components by string, so the types are registered before Make
        // parses and instantiates them.
        engine::RegisterEngineComponents();
        engine::ComponentRegistry::Register<LoopDropDownContent>("LoopDropDownContent");
        engine::ComponentRegistry::Register<LoopDropDownItem>("LoopDropDownItem");
        // The page root at scale 1, so world units are the list's own.
        NR::PageRoot::Instance()->root->SetLocalScale({1, 1, 1});
    }
    // The console switch is global and would otherwise stay off for later tests.
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    // A 400 x 300 vertical scroll area centred on the origin; its content hangs from the top-left corner.
    template <typename Configure>
    void Make(Configure&& configure, float groupWidth = 320) {
        std::string error;
        groupTemplate = engine::Template::Parse(GroupTemplate(groupWidth), "Group", &error);
        itemTemplate = engine::Template::Parse(kItemTemplate, "Item", &error);
        // ASSERT_TRUE compiles only in a function returning void, which is why Make hands its
        // results out through the members.
        ASSERT_TRUE(groupTemplate && itemTemplate) << error;
        groupNode = engine::Instantiate(*groupTemplate);
        itemNode = engine::Instantiate(*itemTemplate);
        viewNode = engine::RectTransform::CreateNode("view");
        // Kept inactive while the components are added and their fields filled in, so that the
        // list first wakes with its prefabs, its item root and whatever configure set. Activating
        // earlier would start it on defaults.
        viewNode->SetActive(false);
        engine::RectTransform::Of(viewNode)->SetSizeDelta({400, 300});
        contentNode = engine::RectTransform::CreateNode("content", viewNode);
        auto* content = engine::RectTransform::Of(contentNode);
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({0, 1});
        content->SetPivot({0, 1});
        content->SetSizeDelta({400, 300});
        // Items hang below the content, so moving the content carries them along with the groups.
        itemRoot = engine::RectTransform::CreateNode("items", contentNode);
        scroll = viewNode->AddComponent<engine::ScrollRect>();
        scroll->content = contentNode;
        scroll->horizontal = false;
        scroll->movementType = engine::ScrollRect::MovementType::Unrestricted;
        list = viewNode->AddComponent<LoopDropDownList>();
        list->lddContentPrefab = groupNode;
        list->lddItemPrefab = itemNode;
        list->itemRoot = itemRoot;
        configure(*list);
        viewNode->SetActive(true);
        // Bound after activation but before any sizes are given, so the record misses no item.
        list->SetItemBindFunction([this](engine::Node*, int g, int i) { bound.emplace_back(g, i); });
    }
    void Make() {
        Make([](LoopDropDownList&) {});
    }
    // Needs SetContentNum to have made more than g groups; the index is not checked here.
    LoopDropDownContent& Group(int g) { return *list->Contents()[static_cast<size_t>(g)].Get(); }
    engine::RectTransform* Content() const { return engine::RectTransform::Of(contentNode); }
    void Frame(double dt = 0.02) { player.RunFrame(dt); }

    engine::Player player;
    std::shared_ptr<engine::Template> groupTemplate, itemTemplate;
    engine::Node* groupNode = nullptr;
    engine::Node* itemNode = nullptr;
    engine::Node* viewNode = nullptr;
    engine::Node* contentNode = nullptr;
    engine::Node* itemRoot = nullptr;
    engine::ScrollRect* scroll = nullptr;
    LoopDropDownList* list = nullptr;
    // Group and index in the order of binding; an item bound twice appears twice.
    std::vector<std::pair<int, int>> bound;
};

TEST_F(LoopDropDownListTest, GroupsLayOutRowsCentreTheirLastRowAndFoldToTheirHeader) {
    Make([](LoopDropDownList& l) { l.verticalGap = 20; });
    list->SetContentNum(2);
    // Set between creating the group and sizing it, because the sizing call lays out the rows that
    // this flag centres.
    Group(0).midAlias = true;
    list->SetDropDownListSizes(2, 8);
    LoopDropDownContent& first = Group(0);
    EXPECT_EQ(3, first.CountPerLine());
    // Despite its name, columnCount holds the number of rows: 8 items at three a row make 3.
    EXPECT_EQ(3, first.columnCount);
    // Header, both margins, and three rows of 50 less the gap after the last one: 180.
    EXPECT_EQ(30.0f + 5 + 5 + 50 * 3 - 10, first.curHeight);
    struct Case {
        int index;
        glm::vec2 at;
    };
    const float full = std::max(0.0f, (320.0f - 3 * 90.0f - 2 * 10.0f) * 0.5f);  // a row of three
    const float shift = std::max(0.0f, (320.0f - 2 * 90.0f - 10.0f) * 0.5f);     // the last row's two items
    // With full = 15 and shift = 65, item 4 (row 1, column 1) lands at (125, -55), and items 6 and
    // 7 of the short last row at x 75 and 175.
    const Case cases[] = {
        {0, {10 + full, -5}}, {4, {110 + full, -55}}, {6, {10 + shift, -105}}, {7, {110 + shift, -105}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.at, first.GetItemLocalPos(c.index));
    }
    EXPECT_EQ(glm::vec2(10, -105), Group(1).GetItemLocalPos(6));  // no centring there

    // Group 1 sits below group 0 and the gap; folding group 0 keeps its header and pulls group 1 up.
    EXPECT_EQ(glm::vec2(0, -(180.0f + 20.0f)), Group(1).Rect()->AnchoredPosition());
    list->Fold(0, true);
    EXPECT_EQ(0, first.columnCount);
    // The row formula with zero rows: the margins' 10 less one gap of 10 leaves a height of 0, so
    // only the header's 30 remains.
    EXPECT_EQ(5.0f + 5.0f - 10.0f, engine::RectTransform::Of(first.content.Get())->SizeDelta().y);
    EXPECT_EQ(30.0f, first.curHeight);
    EXPECT_FALSE(first.containItems);
    EXPECT_EQ(glm::vec2(0, -(30.0f + 20.0f)), Group(1).Rect()->AnchoredPosition());
    // The gap is counted after the last group too: 30 + 20 + 180 + 20 = 250.
    EXPECT_EQ(30.0f + 180.0f + 2 * 20.0f, Content()->SizeDelta().y);
}

TEST_F(LoopDropDownListTest, SizeMaxGivesNothingFirstAndOneFullRowThen) {
    Make();
    list->SetContentNum(2);
    list->SetDropDownListSizeMax(2);
    EXPECT_EQ(0, Group(0).ItemCount());
    // An open group with no items still counts as containing them; a folded one does not.
    EXPECT_TRUE(Group(0).containItems);
    list->SetDropDownListSizeMax(2);
    EXPECT_EQ(3, Group(0).ItemCount());
    EXPECT_EQ(3, Group(1).ItemCount());
}

TEST_F(LoopDropDownListTest, AGroupTooNarrowForOneItemTakesOnePerRow) {
    // Capturing starts before Make, so a warning raised at any stage of the set-up or sizing is
    // caught.
    engine::LogCapture log;
    Make([](LoopDropDownList&) {}, 50);
    list->SetContentNum(1);
    list->SetDropDownListSizes(1, 4);
    EXPECT_EQ(1, Group(0).CountPerLine());
    EXPECT_EQ(4, Group(0).columnCount);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, LoopDropDownContent::kTooNarrowWarning));
}

TEST_F(LoopDropDownListTest, OnlyRowsInViewHoldItemsAndGivenBackOnesParkInTheSharedPool) {
    Make([](LoopDropDownList& l) {
        // Far above the 200 units moved below, so that the move does not end the entrance and
        // disturb the count.
        l.enteringThreshold = 1e6f;
        // Rows are kept until they lie more than 30 beyond the view's edge.
        l.itemThreshold = 30;
    });
    list->SetContentNum(2);
    list->SetDropDownListSizes(std::vector<int>{0, 1}, {18, 3}, false);  // group 0: 6 rows from y 115 down
    Frame();
    auto shown = list->GetItemUsing();
    EXPECT_EQ(18u, shown[0].size());
    EXPECT_EQ(0u, shown.count(1));  // group 1's items lie below the view (-150..150)
    engine::Node* firstItem = shown[0][0];
    EXPECT_EQ(itemRoot, firstItem->Parent());
    // The view's left edge is at -200 and its top at 150: -200 + 10 gives -190, and 150 - 30 - 5
    // gives 115.
    EXPECT_NEAR(-190.0f, firstItem->GetTransform().Position().x, 1e-3);
    EXPECT_NEAR(115.0f, firstItem->GetTransform().Position().y, 1e-3);
    const auto* item = firstItem->GetComponent<LoopDropDownItem>();
    EXPECT_EQ(0, item->Group());
    EXPECT_EQ(0, item->Index());
    EXPECT_TRUE(item->Active());

    // 200 up: rows 0 and 1 end above 150 + 30 and go; row 2 ends at 175 and stays; group 1's row comes and
    // takes three of the six given back.
    Content()->SetAnchoredPosition({0, 200});
    Frame();
    // The map is a copy taken at the time of the call, so it has to be read again after the frame.
    shown = list->GetItemUsing();
    EXPECT_EQ(0u, shown[0].count(5));
    EXPECT_EQ(1u, shown[0].count(6));
    EXPECT_EQ(12u, shown[0].size());
    EXPECT_EQ(3u, shown[1].size());
    EXPECT_EQ(3u, list->PoolCount());
    // Item 0's object is one of the three still pooled. It is moved away rather than destroyed, so
    // the old pointers can still be read.
    EXPECT_EQ(LoopDropDownList::DISAPPEAR, firstItem->GetTransform().LocalPosition());
    EXPECT_EQ(-1, item->Group());
    EXPECT_FALSE(item->Active());
}

TEST_F(LoopDropDownListTest, TheEntranceShowsItemKOfEveryGroupAtItsDelayAndEndsForGoodOnAMove) {
    Make([](LoopDropDownList& l) {
        l.headAnimName = "head_in";
        l.headAnimDelay = 0.1f;
        l.firstElementAnimDelay = 0.1f;
        l.elementAnimName = "item_in";
        l.elementAnimDelay = 0.05f;
    });
    list->SetContentNum(2);
    list->SetDropDownListSizes(2, 3);
    EXPECT_EQ(0.0f, Group(0).GetAnimator()->speed);  // frozen on its first frame
    std::map<std::pair<int, int>, float> shownAt;
    // Thirty frames make 0.6 s, past the last delay of 0.3 s. Only the first sighting of each item
    // is recorded, as bound keeps growing.
    for (int frame = 0; frame < 30; ++frame) {
        Frame();
        for (const auto& key : bound)
            if (!shownAt.count(key)) shownAt[key] = list->PassedTime();
    }
    EXPECT_EQ(1.0f, Group(0).GetAnimator()->speed);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The header's delay of 0.1 and the first element's 0.1 come before the steps of 0.05, so
        // items are due at 0.2, 0.25 and 0.3.
        const float due = 0.2f + 0.05f * static_cast<float>(k);
        ASSERT_TRUE(shownAt.count({0, k}) && shownAt.count({1, k}));
        const float first = shownAt[std::make_pair(0, k)], second = shownAt[std::make_pair(1, k)];
        EXPECT_EQ(first, second);
        EXPECT_GE(first, due - 1e-4f);
        // An item can come up to one frame late: item 1, due at 0.25, may appear until just under
        // 0.27. The small extra absorbs float rounding.
        EXPECT_LT(first, due + 0.02f + 1e-4f);
    }
    engine::Node* obj = list->GetItemObject(0, 0);
    ASSERT_NE(nullptr, obj);
    EXPECT_TRUE(obj->GetComponent<engine::Animator>()->GetCurrentAnimatorStateInfo(0).IsName("item_in"));

    EXPECT_TRUE(list->IsEntering());
    Content()->SetAnchoredPosition({0, 5});  // within the threshold of 8
    Frame();
    EXPECT_TRUE(list->IsEntering());
    // Only 7 from the previous place but 12 from the start, so the distance is measured from where
    // the entrance began.
    Content()->SetAnchoredPosition({0, 12});
    Frame();
    EXPECT_FALSE(list->IsEntering());
    // Going back to the start does not revive the entrance.
    Content()->SetAnchoredPosition({0, 0});
    Frame();
    EXPECT_FALSE(list->IsEntering());
}

TEST_F(LoopDropDownListTest, TheElementAidHandsOutHiddenChildrenFirstAndGetZeroHidesWhatItHandedOut) {
    engine::Node* container = engine::RectTransform::CreateNode("container");
    // Inactive until Prefab is set, as the aid collects the hidden children when it wakes.
    container->SetActive(false);
    engine::Node* prefab = engine::RectTransform::CreateNode("entry");
    engine::Node* hidden1 = engine::RectTransform::CreateNode("hidden1", container);
    engine::Node* hidden2 = engine::RectTransform::CreateNode("hidden2", container);
    engine::Node* shown = engine::RectTransform::CreateNode("shown", container);
    hidden1->SetActive(false);
    hidden2->SetActive(false);
    auto* aid = container->AddComponent<LayoutGroupElementManageAid>();
    aid->Prefab = prefab;
    container->SetActive(true);
    EXPECT_EQ(2u, aid->QueuedCount());

    const auto three = aid->Get(3);
    ASSERT_EQ(3u, three.size());
    EXPECT_EQ(hidden1, three[0]);
    EXPECT_EQ(hidden2, three[1]);
    EXPECT_EQ(container, three[2]->Parent());
    // The two hidden children were used up first, so just one entry was made from the prefab: 3 +
    // 1.
    EXPECT_EQ(4u, container->Children().size());

    EXPECT_TRUE(aid->Get(0).empty());
    for (engine::Node* child : three) EXPECT_FALSE(child->ActiveSelf());
    EXPECT_TRUE(shown->ActiveSelf());  // not handed out: not counted
    aid->Clear();
    EXPECT_FALSE(shown->ActiveSelf());
    EXPECT_EQ(4u, aid->QueuedCount());
    // Clear queued this child behind the three that Get(0) had given back, so it comes out last.
    EXPECT_EQ(shown, aid->Get(4).back());
}

TEST_F(LoopDropDownListTest, ScriptsBuildGroupsSizeFoldAndReadTheItemsInUse) {
    Make();
    binding::LuaEnv env;
    RegisterFrameScriptClasses(env);
    RegisterUiScriptClasses(env);
    env.Global().Set("list", list);
    // The tables are Lua globals so that the second script can read what the callbacks stored.
    test::RunScript(env, R"(
        groups, items = {}, {}
        list.enteringThreshold = 1000
        list:SetGroupBindFunction(function(obj, group) groups[#groups + 1] = group end)
        list:SetItemBindFunction(function(obj, group, index) items[#items + 1] = group .. ':' .. index end)
        list:SetContentNum(2)
        list:SetDropDownListSizes({0, 1}, {4, 2})
        list:Fold(1, true))");
    // Items get their objects during a frame, so the second script would find none without this
    // one.
    Frame();
    test::RunScript(env, R"(
        assert(table.concat(groups, ',') == '0,1', table.concat(groups, ','))
        local using = list:GetItemUsing()
        local n = 0
        for index, obj in pairs(using[0]) do n = n + 1 end
        assert(n == 4 and using[1] == nil, n)
        assert(list:GetItemObject(0, 3) ~= nil and list:GetItemObject(1, 0) == nil)
        list:SetDropDownListSizes(2, 1, true)
        list:Fold(1, false))");
    EXPECT_EQ(1, Group(0).ItemCount());
    EXPECT_FALSE(Group(1).fold);
    // The callbacks belong to env, which ends with this test body, while the list lives on in the
    // fixture; they must be dropped first.
    list->SetItemBindFunction(nullptr);
    list->SetGroupBindFunction(nullptr);
}

}  // namespace
}  // namespace QV::UIFramework
