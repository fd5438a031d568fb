/*
 * Follows menu panels through MenuManager from request to release: arrival under the root,
 * sorting, reference counts, caching and failed loads. Loads are asynchronous, so a test asks for
 * a panel, runs frames on the fixture's player and then looks at the nodes delivered to the load
 * callback and at the entry found by menu name. Menu name and panel name are separate: the same
 * menu can be loaded with another panel.
 */
#include "ui/menu/MenuManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/Rendering.h"
#include "frame/foundation/StageworkException.h"
#include "ui/tests/menu/MenuSceneWorld.h"

namespace QV::UIFramework {
namespace {

using State = MenuManager::MenuState;

class MenuManagerTest : public testing_support::MenuSceneTest {
  protected:
    MenuManager& menus = MenuManager::Instance();
    // Gets one entry for each callback, so its size tells a panel reported twice from one reported
    // once.
    std::vector<engine::Node*> arrived;

    // A null panel leaves panelName at its default, while an empty string is assigned as it is.
    // Policy 0 lets the panel go on release and 1 keeps it hidden.
    void Load(const std::string& name, const char* panel, int order = 100, int policy = 0) {
        MenuManager::MenuConfig config;
        if (panel != nullptr) config.panelName = panel;
        config.policy = policy;
        menus.LoadMenu(name, root, order, config, [this](engine::Node* p) { arrived.push_back(p); });
    }
    // The renderer's own order of 5 is added to the menu's, so a menu at 400 gives 405.
    static int ArtOrder(engine::Node* panel) {
        return panel->FindChild("Art")->GetComponent<engine::Renderer>()->SortingOrder();
    }
    // Returns the message of the refusal, or an empty string when the load was accepted, in which
    // case it is really under way.
    std::string Thrown(const std::string& name, const char* panel) {
        try {
            Load(name, panel);
        } catch (const QVFramework::StageworkException& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(MenuManagerTest, APanelArrivesStretchedOpenCountedSortedAndReportedOnce) {
    Load("Shop", "panels/shop", 300);
    EXPECT_EQ("Menu Shop is loading,ignore load menu", Thrown("Shop", "panels/shop"));
    menus.ResortMenuOrder("Shop", 400);  // while loading: taken on arrival
    Frame();
    Frame();
    ASSERT_EQ(1u, arrived.size());
    engine::Node* panel = arrived[0];
    EXPECT_EQ(1u, root->Children().size());  // no second instance
    EXPECT_EQ(root, panel->Parent());
    const auto* rect = engine::RectTransform::Of(panel);
    EXPECT_EQ(glm::vec2(0, 0), rect->AnchorMin());
    EXPECT_EQ(glm::vec2(1, 1), rect->AnchorMax());
    EXPECT_EQ(glm::vec2(0, 0), rect->SizeDelta());
    const MenuManager::MenuItem* item = menus.Find("Shop");
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(State::Open, item->state);
    // The refused second request was not counted.
    EXPECT_EQ(1, item->referenceCount);
    EXPECT_EQ(405, ArtOrder(panel));
    menus.ResortMenuOrder("Shop", 10);  // open: at once
    EXPECT_EQ(15, ArtOrder(panel));
}

TEST_F(MenuManagerTest, AConfigurationWithoutPanelNameFailsAndLeavesTheNameFree) {
    EXPECT_EQ("Menu Bag don't contains property named panelName,Load menu failed", Thrown("Bag", nullptr));
    EXPECT_EQ("Menu Bag don't contains property named panelName,Load menu failed", Thrown("Bag", ""));
    EXPECT_EQ(nullptr, menus.Find("Bag"));
    Load("Bag", "panels/bag");
    Frame();
    Frame();
    EXPECT_EQ(1u, arrived.size());
}

TEST_F(MenuManagerTest, TimeCacheKeepsTheReleasedPanelHiddenAndTheNextLoadReusesIt) {
    Load("Shop", "panels/shop", 100, 1);
    Frame();
    Frame();
    ASSERT_EQ(1u, arrived.size());
    engine::Node* panel = arrived[0];
    menus.ReleaseMenu("Shop");
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(root, panel->Parent());
    EXPECT_EQ(State::Release, menus.Find("Shop")->state);
    EXPECT_EQ(0, menus.Find("Shop")->referenceCount);

    Load("Shop", "panels/shop", 200, 1);  // back at once, the same panel, sorted anew
    ASSERT_EQ(2u, arrived.size());
    EXPECT_EQ(panel, arrived[1]);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(205, ArtOrder(panel));
    EXPECT_EQ(State::Open, menus.Find("Shop")->state);
    // Frames run on to catch a second instance or callback that a needless reload would bring.
    Frame();
    Frame();
    EXPECT_EQ(1u, root->Children().size());
    EXPECT_EQ(2u, arrived.size());
}

TEST_F(MenuManagerTest, PolicyNoneReleasesTheInstanceAndTheEntry) {
    Load("Shop", "panels/shop");
    Frame();
    Frame();
    // A Ref reads as null once its node is destroyed, where a plain pointer would dangle.
    engine::Ref<engine::Node> panel(arrived.at(0));
    menus.ReleaseMenu("Shop");
    Frame();
    EXPECT_EQ(nullptr, panel.Get());
    EXPECT_EQ(nullptr, menus.Find("Shop"));
    menus.ReleaseMenu("Shop");  // nothing left: nothing happens
}

TEST_F(MenuManagerTest, AFailedInstantiationIsLoggedRemovesTheEntryAndALaterLoadRetries) {
    engine::LogCapture log;
    Load("Broken", "panels/broken");
    Frame();
    Frame();
    EXPECT_TRUE(log.Contains(engine::LogType::Error, MenuManager::kPanelFailed));
    EXPECT_TRUE(arrived.empty());
    EXPECT_EQ(nullptr, menus.Find("Broken"));
    GivePanel("panels/broken", "Mended");
    Load("Broken", "panels/broken");
    Frame();
    Frame();
    ASSERT_EQ(1u, arrived.size());
    EXPECT_EQ(State::Open, menus.Find("Broken")->state);
}

TEST_F(MenuManagerTest, LatePanelsOfReleasedMenusGoAndReplacedOpenPanelsAreReleased) {
    struct Case {
        int policy;
        bool reloadAfterRelease;
    };
    // With policy 1 a panel released before it came is not kept either: caching applies only to
    // one that has arrived. In the third case the name is loaded again, and only the second
    // request's panel may appear.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(testing::Message() << c.policy << " " << c.reloadAfterRelease);
        arrived.clear();
        Load("Shop", "panels/shop", 100, c.policy);
        menus.ReleaseMenu("Shop");  // before the panel came
        if (c.reloadAfterRelease) Load("Shop", "panels/bag", 100, c.policy);
        Frame();
        Frame();
        Frame();
        EXPECT_EQ(c.reloadAfterRelease ? 1u : 0u, arrived.size());
        EXPECT_EQ(c.reloadAfterRelease ? 1u : 0u, root->Children().size());
        if (c.reloadAfterRelease) {
            EXPECT_EQ("Bag(Clone)", arrived.at(0)->Name());
        }
        menus.ReleaseMenu("Shop");
        // Empties the manager so that an entry left by one case cannot affect the next.
        menus.Dispose();
        Frame();
    }

    // Loaded again while open: the new panel replaces the old, which is released.
    arrived.clear();
    Load("Shop", "panels/shop");
    Frame();
    Frame();
    engine::Ref<engine::Node> first(arrived.at(0));
    Load("Shop", "panels/bag");
    Frame();
    Frame();
    Frame();
    ASSERT_EQ(2u, arrived.size());
    EXPECT_EQ(nullptr, first.Get());
    EXPECT_EQ(1u, root->Children().size());
    // Each accepted load of the name adds a reference, and replacing the panel does not reset the
    // count.
    EXPECT_EQ(2, menus.Find("Shop")->referenceCount);
}

}  // namespace
}  // namespace QV::UIFramework
