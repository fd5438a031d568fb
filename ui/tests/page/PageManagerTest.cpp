// The page manager and page script on real templates from a real bundle, driven frame by frame.
#include "ui/page/PageManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/resource/ResourceManager.h"
#include "engine/anim/Animator.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "frame/log/QVLog.h"
#include "ui/page/PageRoot.h"
#include "ui/page/PageScript.h"
#include "ui/tests/page/UiWorld.h"

namespace QV::test {
namespace {

using NR::PageError;
using NR::PageScript;

// Follows pages through their life: Open takes an id, later calls name the page by it, and
// UnloadPage puts the id in a queue from which later opens draw. Loading, animation and
// destruction move on with Frame or FramesUntil, so the same check can give different answers
// before and after a frame. Many tests also read the page script's own tables, such as proxyMap
// and targetCanvas, because those decide what the next call does. Page dereferences the script it
// looks up and is meant for ids of open pages only.
class PageManagerTest : public UiWorld {
  protected:
    PageScript& Page(int id) { return *pages->GetPageScript(id); }
    uint32_t Hash(std::string_view path) { return Utils::ToHash(path); }
};

TEST_F(PageManagerTest, FreedIdsAreReusedOldestFirst) {
    // Before anything is opened this is already 0, which is also the first page's id, so 0 alone
    // does not prove that a page exists.
    EXPECT_EQ(0, pages->GetLastPageId());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(i, Open(kPlainPage));
    // The ids are freed in the order 2, then 0, and are handed out in that same order. A rule of
    // lowest id first would give 0 here. Once the queue is empty, the next open extends the table
    // with 4.
    pages->UnloadPage(2, {});
    pages->UnloadPage(0, {});
    EXPECT_EQ(2, Open(kPlainPage));
    EXPECT_EQ(0, Open(kPlainPage));
    EXPECT_EQ(4, Open(kPlainPage));
    EXPECT_EQ(5u, pages->PageCount());
}

TEST_F(PageManagerTest, ClosingTwiceFailsAndInsideTheExitActionTheSlotStillHoldsThePage) {
    Open(kPlainPage);
    Open(kPlainPage);
    int openedInside = -1;
    bool slotHeldPage = false;
    // The id joins the queue only after the exit action has returned. A page opened inside the
    // action therefore gets the new id 2 and cannot take over slot 1 while the closing page is
    // still in it.
    pages->UnloadPage(1, [&] {
        slotHeldPage = pages->GetPageScript(1) != nullptr;
        pages->LoadPageSync(kPlainPage, 0);
        openedInside = pages->GetLastPageId();
    });
    EXPECT_TRUE(slotHeldPage);
    EXPECT_EQ(2, openedInside);
    EXPECT_THROW(pages->UnloadPage(1, {}), PageError);
    // The failed second close must not queue the id again; a duplicate would later give two pages
    // the same slot.
    EXPECT_EQ((std::deque<int>{1}), pages->UnusedIds());
}

TEST_F(PageManagerTest, ALoadedTemplateOpensBeforeLoadPageReturns) {
    Open(kPage);
    int calls = 0;
    // Open has already loaded this template, so the load finishes inside the call and calls is 1
    // without a frame in between.
    pages->LoadPage(kPage, 0, [&] { ++calls; });
    EXPECT_EQ(1, calls);
    EXPECT_EQ(1, pages->GetLastPageId());
    // The page sits in its layer with its template's layout, drawn above the ones before.
    engine::Node* node = Page(1).GetNode();
    EXPECT_EQ(NR::PageRoot::Instance()->normalRoot.Get(), node->Parent());
    // Later siblings are drawn over earlier ones, so being last in the layer puts the new page on
    // top.
    EXPECT_EQ(node, node->Parent()->Children().back());
    EXPECT_EQ(glm::vec2(12.0f, 34.0f), engine::RectTransform::Of(node)->AnchoredPosition());
    EXPECT_EQ(glm::vec2(300.0f, 200.0f), engine::RectTransform::Of(node)->SizeDelta());
    EXPECT_EQ(kPage, Page(1).path);
    // LoadPageSync gives the template, not the instance.
    engine::Object* got = pages->LoadPageSync(kPage, 2);
    // The number chooses the layer: 2 puts the page under popupRoot, while 0 put the earlier one
    // under normalRoot.
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(nullptr, dynamic_cast<engine::Node*>(got));
    EXPECT_EQ(NR::PageRoot::Instance()->popupRoot.Get(), Page(2).GetNode()->Parent());
}

TEST_F(PageManagerTest, BadIdsFailExceptTheTolerantForms) {
    Open(kPlainPage);
    Open(kPlainPage);
    pages->UnloadPage(1, {});
    // With two pages opened and the second closed, these ids are a negative one, the closed slot,
    // the first id past the table and one far beyond it.
    for (int id : {-1, 1, 2, 99}) {
        SCOPED_TRACE(id);
        EXPECT_THROW(pages->Hide(id), PageError);
        EXPECT_THROW(pages->Show(id), PageError);
        EXPECT_THROW(pages->ShowOnTop(id), PageError);
        EXPECT_THROW(pages->GetPageComponent(id, "PageScript"), PageError);
        EXPECT_THROW(pages->UnloadPage(id, {}), PageError);
        EXPECT_THROW(pages->PlayEnterAnim(id, {}), PageError);
        EXPECT_THROW(pages->PlayPageAnim(id, "Open"), PageError);
        EXPECT_THROW(pages->PlayChildAnim(id, 1, "Open"), PageError);
        EXPECT_THROW(pages->SetAnimCompleteListener(id, 0, "Open", [](engine::Animator*) {}), PageError);
        // The active-state calls accept every one of these ids: setting does nothing and reading
        // gives false.
        EXPECT_NO_THROW(pages->SetPageActive(id, false));
        EXPECT_NO_THROW(pages->SetPageActiveByLayer(id, false));
        EXPECT_FALSE(pages->GetPageActive(id));
        EXPECT_FALSE(pages->GetPageActiveByLayer(id));
    }
    // The closed slot's tolerant forms; ids outside the table still fail.
    EXPECT_EQ(nullptr, pages->GetPageScript(1));
    EXPECT_NO_THROW(pages->LoadPageProxy(1, kProxy));
    EXPECT_THROW(pages->GetPageScript(2), PageError);
    EXPECT_THROW(pages->LoadPageProxy(5, kProxy), PageError);
    // The loop tried to close page 1 again and failed, and the queue still holds that id once.
    EXPECT_EQ((std::deque<int>{1}), pages->UnusedIds());
    EXPECT_TRUE(pages->GetPageActive(0));
}

TEST_F(PageManagerTest, MissingTemplatesAndNonPagesTakeNoId) {
    engine::LogCapture log;
    int calls = 0;
    pages->LoadPage("", 0, [&] { ++calls; });
    pages->LoadPage("ui/Missing.prefab", 0, [&] { ++calls; });
    // A missing template is reported only once the asynchronous load has failed, so frames are
    // pumped until the message appears. LoadPageSync below reports its own within the call.
    EXPECT_TRUE(FramesUntil(
        [&] { return log.Contains("[PageManager:LoadPage] 找不到page预制件: ui/Missing.prefab"); }));
    EXPECT_EQ(nullptr, pages->LoadPageSync("ui/Gone.prefab", 0));
    EXPECT_TRUE(log.Contains("[PageManager:LoadPageSync] 找不到page预制件: ui/Gone.prefab"));
    // This template exists but has no page script, which is treated as an error and throws. A
    // template that cannot be found is only logged.
    EXPECT_THROW(pages->LoadPageSync(kNoScript, 0), PageError);
    // Loaded now, so the open completes inside the call and fails there.
    EXPECT_THROW(pages->LoadPage(kNoScript, 0, [&] { ++calls; }), PageError);
    EXPECT_EQ(0, calls);
    EXPECT_EQ(0u, pages->PageCount());
    // A frame passes before the layer is checked, so an instance whose destruction was put off to
    // the frame's end would be gone by then.
    Frame();
    EXPECT_TRUE(NR::PageRoot::Instance()->normalRoot->Children().empty());
}

TEST_F(PageManagerTest, AsecondCreateOnlyLogs) {
    engine::LogCapture log;
    auto second = NR::PageManager::Create();
    EXPECT_TRUE(log.Contains("[PageManager] This method only allows QVMain to call once"));
    EXPECT_EQ(second.get(), NR::PageManager::Instance());
}

TEST_F(PageManagerTest, HideShowActiveAndLayers) {
    const int id = Open(kPage);
    engine::Node* node = Page(id).GetNode();
    pages->Hide(id);
    // Hide works through the page's CanvasGroup and turns off input along with visibility, so an
    // unseen page cannot take clicks.
    auto* group = node->GetComponent<engine::CanvasGroup>();
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(0.0f, group->alpha);
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(group->blocksRaycasts);
    pages->Show(id);
    EXPECT_EQ(1.0f, group->alpha);
    EXPECT_TRUE(group->interactable && group->blocksRaycasts);

    Page(id).RefreshSortingOrder();  // gives the page its canvas and ray-cast marker
    engine::Node* head = Page(id).GetChild(Hash("Head"));
    // Head is deactivated so that the layer check on Head.Btn covers nodes below an inactive
    // parent, which a walk over active nodes alone would miss.
    head->SetActive(false);
    const int ui = engine::LayerMask::NameToLayer("UI");
    node->SetLayer(ui);
    // Hiding by layer moves the whole tree to layer 0 and disables the raycaster, while the node
    // itself stays active.
    pages->SetPageActiveByLayer(id, false);
    EXPECT_EQ(0, node->Layer());
    EXPECT_EQ(0, Page(id).GetChild(Hash("Head.Btn"))->Layer());  // inactive children too
    EXPECT_FALSE(node->GetComponent<engine::GraphicRaycaster>()->Enabled());
    EXPECT_FALSE(pages->GetPageActiveByLayer(id));
    // Layer 7 serves as a marker. If the repeated call walked the tree again it would put Head
    // back to 0; the 7 that remains shows that the call returns early when the state already
    // matches.
    head->SetLayer(7);
    pages->SetPageActiveByLayer(id, false);  // already there: nothing
    EXPECT_EQ(7, head->Layer());
    // Showing sets the UI layer on the whole tree and does not bring back separate layers, so
    // Head's 7 is overwritten.
    pages->SetPageActiveByLayer(id, true);
    EXPECT_EQ(ui, head->Layer());
    EXPECT_TRUE(node->GetComponent<engine::GraphicRaycaster>()->Enabled());
    EXPECT_TRUE(pages->GetPageActiveByLayer(id));

    pages->SetPageActive(id, false);
    EXPECT_FALSE(pages->GetPageActive(id));
    pages->SetCameraFlag(3);
    EXPECT_EQ(engine::CameraClearFlags::Depth, pages->GetUiCamera()->ClearFlags());
    EXPECT_EQ(NR::PageRoot::Instance()->fixedRoot.Get(), pages->GetUiFixedCanvas());
    int shots = 0;
    // The callback runs inside the call, and no screenshot is kept afterwards.
    pages->TryScreenshotWithLuaCallback([&] { ++shots; });
    EXPECT_EQ(1, shots);
    EXPECT_EQ(nullptr, pages->GetCurrentScreenshot());
}

TEST_F(PageManagerTest, EnterRunsAtOnceOrAfterItsDurationInGameTime) {
    const int id = Open(kPage);
    int entered = 0;
    // The page has no enter state set yet, so there is nothing to wait for and the action runs
    // inside the call.
    pages->PlayEnterAnim(id, [&] { ++entered; });
    EXPECT_EQ(1, entered);

    Page(id).enter = "Open";
    pages->PlayEnterAnim(id, [&] { ++entered; });
    EXPECT_TRUE(Page(id).anim()->GetCurrentAnimatorStateInfo(0).IsName("Open"));
    // Fifty frames of 0.25 seconds would be 12.5 seconds, but with a time scale of 0 no game time
    // passes and the wait does not advance.
    engine::Time::SetTimeScale(0.0);
    for (int i = 0; i < 50; ++i) Frame(0.25);
    EXPECT_EQ(1, entered);
    engine::Time::SetTimeScale(1.0);
    // With time running again, two frames make 0.5 seconds, which is not enough; the third makes
    // 0.75 and the action runs.
    Frame(0.25);
    Frame(0.25);
    EXPECT_EQ(1, entered);
    Frame(0.25);
    EXPECT_EQ(2, entered);
}

TEST_F(PageManagerTest, CompletionWaitsCallBackOnceTheirStateEnds) {
    const int id = Open(kPage);
    PageScript& page = Page(id);
    engine::Animator* anim = page.anim();
    std::vector<std::string> calls;
    // An override on an unregistered state registers it for later plays without one.
    pages->PlayPageAnim(id, "Open", [&](engine::Animator* a) { calls.push_back(a == anim ? "open" : "?"); });
    // The registry key is the animator's instance id as text followed by the state name, so the
    // same state name on two animators gives two separate entries.
    EXPECT_EQ(1u, page.animActs.count(std::to_string(anim->InstanceId()) + "Open"));
    EXPECT_TRUE(FramesUntil([&] { return !calls.empty(); }));
    // No callback is passed, so the second "open" comes from the one registered by the first play.
    pages->PlayPageAnim(id, "Open");
    EXPECT_TRUE(FramesUntil([&] { return calls.size() == 2; }));
    // A looping state completes after its first pass; a state without a clip never calls back.
    pages->PlayPageAnim(id, "Idle", [&](engine::Animator*) { calls.push_back("idle"); });
    pages->PlayPageAnim(id, "NoClip", [&](engine::Animator*) { calls.push_back("noclip"); });
    for (int i = 0; i < 100; ++i) Frame(0.05);
    EXPECT_EQ((std::vector<std::string>{"open", "open"}), calls);  // NoClip took layer 0 from Idle
    // The first Idle wait still waits for its state; playing it again ends both, once each.
    pages->PlayPageAnim(id, "Idle", [&](engine::Animator*) { calls.push_back("idle"); });
    EXPECT_TRUE(FramesUntil([&] { return calls.size() == 4; }));
    // Another 3 seconds of the looping Idle add no calls: each wait is used up the first time it
    // completes.
    for (int i = 0; i < 60; ++i) Frame(0.05);
    EXPECT_EQ((std::vector<std::string>{"open", "open", "idle", "idle"}), calls);
    // Closing stops every wait.
    pages->PlayPageAnim(id, "Open", [&](engine::Animator*) { calls.push_back("late"); });
    pages->UnloadPage(id, {});
    for (int i = 0; i < 30; ++i) Frame(0.05);
    EXPECT_EQ(4u, calls.size());
}

TEST_F(PageManagerTest, ChildAnimationsAndListeners) {
    const int id = Open(kPage);
    engine::Node* animChild = Page(id).GetChild(Hash("Head.Anim"));
    int fired = 0;
    // Setting a listener plays nothing. It takes effect when the state is played later, here by a
    // PlayChildAnim that has no callback of its own.
    pages->SetAnimCompleteListener(id, Hash("Head.Anim"), "Pop", [&](engine::Animator*) { ++fired; });
    pages->PlayChildAnim(id, Hash("Head.Anim"), "Pop");
    EXPECT_TRUE(FramesUntil([&] { return fired == 1; }));
    // Child hash 0 is the page's own animator.
    pages->SetAnimCompleteListener(id, 0, "Open", [&](engine::Animator*) { fired += 10; });
    pages->PlayPageAnim(id, "Open");
    EXPECT_TRUE(FramesUntil([&] { return fired == 11; }));
    // An inactive child cannot play, so the callback runs inside the call and receives a null
    // animator. Callbacks have to allow for null.
    animChild->SetActive(false);
    bool gotNone = false;
    pages->PlayChildAnim(id, Hash("Head.Anim"), "Pop", 0,
                         [&](engine::Animator* a) { gotNone = a == nullptr; });
    EXPECT_TRUE(gotNone);
}

TEST_F(PageManagerTest, ChildTableAndPathMaps) {
    const int id = Open(kPage);
    PageScript& page = Page(id);
    engine::LogCapture log;
    EXPECT_EQ(nullptr, page.GetChild(42));
    EXPECT_TRUE(log.Contains("不存在此子ui! go: Page(Clone), hashcode: 42"));
    log.Clear();
    EXPECT_FALSE(page.Exist(42));
    EXPECT_TRUE(page.Exist(Hash("Bg")));
    EXPECT_TRUE(log.Lines().empty());
    engine::Node* other = engine::Node::Create("Other");
    const size_t count = page.childrenKey.size();
    // Adding under a hash already in the table replaces its node. The number of entries stays the
    // same.
    page.AddChild(Hash("Bg"), other);
    EXPECT_EQ(other, page.GetChild(Hash("Bg")));
    EXPECT_EQ(count, page.children.size());
    page.RemoveChild(Hash("Bg"));
    EXPECT_FALSE(page.Exist(Hash("Bg")));
    // The position is looked up in the key list: one past the end is simply not equal, but a
    // negative one throws out_of_range.
    EXPECT_TRUE(page.EqualKey(0, Hash("Head")));
    EXPECT_FALSE(page.EqualKey(99, Hash("Head")));
    EXPECT_THROW(page.EqualKey(-1, 0), std::out_of_range);
    // Keys and nodes are kept in two lists matched by position. Removing a node without its key
    // breaks that pairing, and the next AddChild reports it.
    page.children.pop_back();  // out of step
    page.AddChild(7, other);
    EXPECT_TRUE(log.Contains("Page 页面Child数量与hashcode数量不匹配"));

    engine::Node* root = engine::Node::Create("root");
    engine::Node* headNode = engine::Node::Create("Head", root);
    engine::Node::Create("Btn", headNode);
    engine::Node::Create("Icon", headNode)->SetActive(false);
    engine::Node::Create("Bg", root);
    // A second Bg under the same parent has the same path as the first; the later one in the walk
    // takes the entry.
    engine::Node* lateBg = engine::Node::Create("Bg", root);
    const auto names = NR::PageManager::GenAllChildNameMap(root);
    std::vector<std::string> paths;
    for (const auto& [path, node] : names) paths.push_back(path);
    // The root's own name is in none of the paths, the inactive Icon is included, and Bg comes
    // before Head although it was created after it.
    EXPECT_EQ((std::vector<std::string>{"Bg", "Head", "Head.Btn", "Head.Icon"}), paths);
    EXPECT_EQ(lateBg, names.at("Bg"));
    const auto hashes = NR::PageManager::GenAllChildHashNameMap(root);
    EXPECT_EQ(4u, hashes.size());
    EXPECT_EQ(names.at("Head.Icon"), hashes.at(Hash("Head.Icon")));
}

TEST_F(PageManagerTest, ProxiesLoadIntoTheirPlaceAndAreUnloadedOnClose) {
    const int id = Open(kPage);
    PageScript& page = Page(id);
    engine::Node* slot = page.GetNode()->FindChild("Slot");
    ASSERT_NE(nullptr, slot);
    int loaded = 0;
    pages->LoadPageProxy(id, kProxy, [&] { ++loaded; });
    ASSERT_TRUE(FramesUntil([&] { return loaded == 1; }));
    // The proxy's children are entered in the page's table under their full dotted path, so
    // scripts reach them in the same way as the page's own children.
    engine::Node* icon = page.GetChild(Hash("Slot.Proxy.Icon"));
    ASSERT_NE(nullptr, icon);
    engine::Node* firstProxy = icon->Parent();
    EXPECT_EQ(slot, firstProxy->Parent());
    // A second proxy for the same place goes under the first and takes its entry.
    pages->LoadPageProxy(id, kProxy, [&] { ++loaded; });
    ASSERT_EQ(2, loaded);  // the template is loaded: at once
    engine::Node* secondIcon = page.GetChild(Hash("Slot.Proxy.Icon"));
    EXPECT_EQ(firstProxy, secondIcon->Parent()->Parent());
    EXPECT_EQ(secondIcon->Parent(), page.proxyMap.at(Hash("Slot"))->GetNode());
    // A destroyed placeholder: warned, nothing made.
    engine::LogCapture log;
    // This frees the proxy that proxyMap names for Slot. The first proxy still exists, but the
    // next load does not fall back to it.
    engine::World::Current().DestroyImmediate(secondIcon->Parent());
    pages->LoadPageProxy(id, kProxy, [&] { ++loaded; });
    EXPECT_TRUE(log.Contains("此路径[Slot]的page proxy已经销毁，但仍然在调用"));
    EXPECT_EQ(2, loaded);
    EXPECT_EQ((std::vector<std::string>{kProxy, kProxy}), page.proxyPaths);
    // Three loads took three references; the close gives back the two it recorded, and the warned load
    // keeps its own, so one more release empties the cache.
    ResourceManager* rm = QVFacade::ResMgr();
    pages->UnloadPage(id, {});
    Frame();
    ASSERT_NE(nullptr, rm->FindAsset(Key(kProxy)));
    rm->Unload(kProxy);
    EXPECT_EQ(nullptr, rm->FindAsset(Key(kProxy)));
}

TEST_F(PageManagerTest, LateProxyTemplatesAreReleasedAndTwinPlaceholdersKeepTheLater) {
    const int id = Open(kPage);
    PageScript& page = Page(id);
    // This second placeholder claims the same Slot as the template's own. Init scans the page
    // again, lets the later one take the entry and names the clash in the log.
    engine::Node* twin = engine::RectTransform::CreateNode("Twin", page.GetNode());
    auto* later = twin->AddComponent<NR::PageProxy>();
    later->parentRootPath = "Slot";
    engine::LogCapture log;
    page.Init(id);
    EXPECT_EQ(later, page.proxyMap.at(Hash("Slot")).Get());
    EXPECT_TRUE(log.Contains("Slot"));

    int loaded = 0;
    pages->LoadPageProxy(id, kLooseProxy, [&] { ++loaded; });  // not loaded yet: arrives later
    ASSERT_EQ(0, loaded);
    // The page closes while the template is still loading. When it arrives there is no page to put
    // it in, so the callback must not run and the template's reference must be given back.
    pages->UnloadPage(id, {});
    ResourceManager* rm = QVFacade::ResMgr();
    // Twenty frames give the load time to finish; without them the empty cache would prove only
    // that nothing had arrived yet.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(0, loaded);
    const auto record = rm->FindAsset(Key(kLooseProxy));
    EXPECT_EQ(nullptr, record);
}

TEST_F(PageManagerTest, SortingShiftsThePagesCanvasesAndRestoresTheMovedOut) {
    const int id = Open(kPage);
    PageScript& page = Page(id);
    engine::Node* bg = page.GetChild(Hash("Bg"));
    auto* canvas = bg->GetComponent<engine::Canvas>();
    auto* renderer = bg->GetComponent<engine::Renderer>();
    // The shown order is the component's own order plus runtimeOrder: the template's canvas has 3
    // and its renderer 7, which gives 43 and 47. The page's own canvas starts from 0 and shows 40.
    page.runtimeOrder = 40;
    page.RefreshSortingOrder();
    EXPECT_EQ(43, canvas->SortingOrder());
    EXPECT_EQ(47, renderer->SortingOrder());
    EXPECT_EQ(40, page.GetNode()->GetComponent<engine::Canvas>()->SortingOrder());
    page.runtimeOrder = 50;
    // Applying again starts from the recorded original order: 3 plus 50 is 53. Adding to the shown
    // 43 would let the shifts pile up.
    page.ApplySortingOrder();
    EXPECT_EQ(53, canvas->SortingOrder());
    // Once outside the page, the canvas and renderer must get back their own 3 and 7, or they
    // would keep a shift from a page they no longer belong to.
    bg->SetParent(nullptr);
    page.RefreshSortingOrder();
    EXPECT_EQ(3, canvas->SortingOrder());
    EXPECT_EQ(7, renderer->SortingOrder());
    page.RefreshSortingOrder(true);
    EXPECT_EQ(1u, page.targetCanvas.size());  // the page's own canvas
    EXPECT_TRUE(page.targetRenderers.empty());
}

// The targets follow the walk order until canvases are added, moved, destroyed or the list is written.
TEST_F(PageManagerTest, SortingKeepsOrdersAsTheTargetsLeaveTheWalkOrder) {
    PageScript& page = Page(Open(kPlainPage));
    engine::Node* root = page.GetNode();
    std::vector<engine::Canvas*> canvases;
    auto addCanvas = [&](const std::string& name, int order) {
        canvases.push_back(engine::RectTransform::CreateNode(name, root)->AddComponent<engine::Canvas>());
        canvases.back()->SetSortingOrder(order);
    };
    for (int i = 0; i < 4; ++i) addCanvas("C" + std::to_string(i), i + 1);
    // The second canvas is left out because the test frees it later. The skip compares pointers
    // only and does not read through the freed one.
    auto expectOrders = [&](std::vector<int> expected) {
        std::vector<int> orders;
        for (engine::Canvas* c : canvases)
            if (c != canvases[1]) orders.push_back(c->SortingOrder());
        EXPECT_EQ(expected, orders);
    };
    page.runtimeOrder = 10;
    page.RefreshSortingOrder();
    EXPECT_EQ(12, canvases[1]->SortingOrder());
    addCanvas("Late", 7);  // after the known ones in the walk
    page.RefreshSortingOrder();
    // The own orders 1, 3, 4 and 7 are each raised by 10. The list then holds six targets, these
    // four, the skipped canvas and the page's own.
    expectOrders({11, 13, 14, 17});
    EXPECT_EQ(6u, page.targetCanvas.size());

    // The last of the first four canvases moves to the front and another is freed, so positions in
    // the stored list no longer match the walk. Orders must be matched by canvas and not by index.
    canvases[3]->GetNode()->GetTransform().SetAsFirstSibling();
    engine::DestroyImmediate(canvases[1]->GetNode());
    page.runtimeOrder = 20;
    page.RefreshSortingOrder();
    expectOrders({21, 23, 24, 27});
    EXPECT_EQ(5u, page.targetCanvas.size());

    // With one canvas listed twice, a pass that added to the current order would raise it twice.
    // All orders still come out as own plus 30, and the duplicate stays in the list.
    page.targetCanvas.push_back(page.targetCanvas[1]);  // a script may list one twice
    page.runtimeOrder = 30;
    page.RefreshSortingOrder();
    expectOrders({31, 33, 34, 37});
    EXPECT_EQ(6u, page.targetCanvas.size());
    EXPECT_EQ(30, root->GetComponent<engine::Canvas>()->SortingOrder());
}

// The sorting pass keeps its last walk while the tree is unchanged: after every kind of change the targets
// are exactly the canvases and renderers below the page, each at its own order + runtimeOrder, and what
// left the page has its own order back.
TEST_F(PageManagerTest, SortingSeesEveryKindOfTreeChange) {
    struct Tree {
        engine::Node* page;
        engine::Node* a;        // canvas 1, holding a1
        engine::Node* a1;       // renderer 2
        engine::Node* b;        // canvas 3
        engine::Node* outside;  // canvas 5, not below the page
    };
    // Every case starts from the same small tree on a new page and makes one change, so a failure
    // points to the kind of change that the kept walk did not notice.
    const struct {
        const char* what;
        std::function<void(Tree&)> change;
    } cases[] = {
        {"a node with a canvas made below the page",
         [](Tree& t) {
             engine::RectTransform::CreateNode("New", t.b)
                 ->AddComponent<engine::Canvas>()
                 ->SetSortingOrder(6);
         }},
        {"a renderer added to a node below the page",
         [](Tree& t) { t.a->AddComponent<engine::Renderer>()->SetSortingOrder(4); }},
        {"a node moved out of the page", [](Tree& t) { t.b->SetParent(t.outside); }},
        {"a node moved into the page", [](Tree& t) { t.outside->SetParent(t.a1); }},
        {"siblings reordered", [](Tree& t) { t.b->GetTransform().SetAsFirstSibling(); }},
        {"a node freed at once", [](Tree& t) { engine::DestroyImmediate(t.a); }},
        {"a component freed at once",
         [](Tree& t) { engine::DestroyImmediate(t.a1->GetComponent<engine::Renderer>()); }},
        {"a node destroyed at the frame's end", [](Tree& t) { engine::Destroy(t.b); }},
        {"a canvas destroyed at the frame's end",
         [](Tree& t) { engine::Destroy(t.a->GetComponent<engine::Canvas>()); }},
        {"a node deactivated", [](Tree& t) { t.a->SetActive(false); }},
        {"a component disabled", [](Tree& t) { t.b->GetComponent<engine::Canvas>()->SetEnabled(false); }},
        {"a copy of a subtree made below the page", [](Tree& t) { engine::Instantiate(*t.a, t.page); }},
        {"a template built below the page",
         [](Tree& t) {
             const auto copy = engine::Template::Parse(
                 R"({"name": "T", "components": [{"type": "Canvas"}], "children": [{"name": "R", "components": [{"type": "Renderer"}]}]})",
                 "T", nullptr);
             ASSERT_NE(nullptr, copy);
             engine::Instantiate(*copy, t.page);
         }},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        PageScript& page = Page(Open(kPlainPage));
        Tree t{page.GetNode(), nullptr, nullptr, nullptr, nullptr};
        t.a = engine::RectTransform::CreateNode("A", t.page);
        t.a->AddComponent<engine::Canvas>()->SetSortingOrder(1);
        t.a1 = engine::RectTransform::CreateNode("A1", t.a);
        t.a1->AddComponent<engine::Renderer>()->SetSortingOrder(2);
        t.b = engine::RectTransform::CreateNode("B", t.page);
        t.b->AddComponent<engine::Canvas>()->SetSortingOrder(3);
        t.outside = engine::RectTransform::CreateNode("Outside");
        auto* outsideCanvas = t.outside->AddComponent<engine::Canvas>();
        outsideCanvas->SetSortingOrder(5);
        page.runtimeOrder = 10;
        page.RefreshSortingOrder();
        page.RefreshSortingOrder();  // from the kept walk

        // Own orders before the change: a target's original, any other's current.
        std::map<const void*, int> own;
        for (const auto& tc : page.targetCanvas) own[tc.canvas.Get()] = tc.originalOrder;
        for (const auto& tr : page.targetRenderers) own[tr.renderer.Get()] = tr.originalOrder;
        own[outsideCanvas] = 5;

        item.change(t);
        // Changes that destroy at the frame's end are complete only after this frame; those that
        // act at once are not affected by it.
        Frame();
        // Anything not known before the change gets its current order as its own, and this must
        // happen before the refresh shifts it. A copy of A that arrives with A's shown 11
        // therefore has to end at 21.
        for (auto* c : engine::World::Current().FindAll<engine::Canvas>(true))
            if (!own.count(c)) own[c] = c->SortingOrder();
        for (auto* r : engine::World::Current().FindAll<engine::Renderer>(true))
            if (!own.count(r)) own[r] = r->SortingOrder();
        page.RefreshSortingOrder();

        const auto belowCanvases = t.page->GetComponentsInChildren<engine::Canvas>(true);
        const auto belowRenderers = t.page->GetComponentsInChildren<engine::Renderer>(true);
        std::set<const void*> expected(belowCanvases.begin(), belowCanvases.end());
        expected.insert(belowRenderers.begin(), belowRenderers.end());
        std::set<const void*> targets;
        for (const auto& tc : page.targetCanvas) targets.insert(tc.canvas.Get());
        for (const auto& tr : page.targetRenderers) targets.insert(tr.renderer.Get());
        // Comparing whole sets catches errors in both directions: a new component that was missed,
        // and an old one still listed after it left the page.
        EXPECT_EQ(expected, targets);
        // Every canvas in the world is checked, not just the targets. B moved out must be back at
        // 3, Outside moved in must show 15, and unrelated canvases must keep their order.
        for (auto* c : engine::World::Current().FindAll<engine::Canvas>(true))
            EXPECT_EQ(own[c] + (expected.count(c) ? 10 : 0), c->SortingOrder()) << c->GetNode()->Name();
        for (auto* r : engine::World::Current().FindAll<engine::Renderer>(true))
            EXPECT_EQ(own[r] + (expected.count(r) ? 10 : 0), r->SortingOrder()) << r->GetNode()->Name();
        pages->UnloadPage(page.Id(), {});
        // Outside is freed here only while it is still at the top. In the case that moved it into
        // the page it goes with the page, and null is passed instead.
        engine::DestroyImmediate(t.outside->Parent() == nullptr ? t.outside : nullptr);
        // The closed page leaves the world before the next case, whose checks look at every canvas
        // and renderer.
        Frame();
    }
}

TEST_F(PageManagerTest, DestroyingAPageClearsScriptListenersAndRaisesTemplateOnes) {
    const int id = Open(kPage);
    engine::Node* btnNode = Page(id).GetChild(Hash("Head.Btn"));
    auto* button = btnNode->GetComponent<engine::Button>();
    auto* toggle = btnNode->GetComponent<engine::Toggle>();
    auto* slider = btnNode->GetComponent<engine::Slider>();
    std::vector<std::string>& calls = templateListenerCalls;  // the template's listeners write here too
    button->onClick.AddListener([&] { calls.push_back("script click"); });
    toggle->onValueChanged.AddListener([&](bool) { calls.push_back("script toggle"); });
    slider->onValueChanged.AddListener([&](float) { calls.push_back("script slider"); });
    pages->UnloadPage(id, {});
    Frame();
    // Closing clears the listeners added above before it raises the button and toggle events, so
    // only the template's listeners are heard. The toggle reports "off", and no slider entry
    // appears.
    EXPECT_EQ((std::vector<std::string>{"template click", "off"}), calls);
}

TEST_F(PageManagerTest, DestroyReleasesProxiesGrayMaterialAndEmptiesTheLayers) {
    const int id = Open(kPage);
    int loaded = 0;
    pages->LoadPageProxy(id, kProxy, [&] { ++loaded; });
    ASSERT_TRUE(FramesUntil([&] { return loaded == 1; }));
    ASSERT_NE(nullptr, pages->GrayMat());
    // The second call returns the same material, so it is kept after the first load.
    EXPECT_EQ(pages->GrayMat(), pages->GrayMat());
    ResourceManager* rm = QVFacade::ResMgr();
    EXPECT_NE(nullptr, rm->FindAsset(Key(kProxy)));
    EXPECT_NE(nullptr, rm->FindAsset(Key(NR::PageManager::grayMatPath)));
    engine::Node* page = Page(id).GetNode();
    // The page is still open and has not been unloaded. Destroy itself must give back the proxy's
    // reference and the gray material's, and clear the page out of its layer.
    pages->Destroy();
    Frame();
    EXPECT_EQ(nullptr, rm->FindAsset(Key(kProxy)));
    EXPECT_EQ(nullptr, rm->FindAsset(Key(NR::PageManager::grayMatPath)));
    EXPECT_TRUE(NR::PageRoot::Instance()->normalRoot->Children().empty());
    (void)page;
}

}  // namespace
}  // namespace QV::test
