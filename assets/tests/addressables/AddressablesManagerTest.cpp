/*
 * Checks when AddressablesManager hands back the callbacks of Init and UpdateCatalog. A finished
 * step only leaves its callback waiting; Update then runs it once, a later one replaces an earlier
 * one still waiting, and a throw ends in the log. The last test leaves the calls of Update to an
 * AddressablesUpdate component, driven by the player's frames.
 */
#include "assets/addressables/AddressablesManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "assets/addressables/AddressablesUpdate.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"

namespace QV {
namespace {

TEST(AddressablesManagerTest, InitReportsAtTheNextUpdateOnce) {
    engine::Player player;
    int reports = 0;
    AddressablesManager::Init([&] { ++reports; });
    EXPECT_EQ(0, reports) << "never inside Init";
    player.RunFrame(0.02);  // the system's initialisation completes, then the catalog is installed
    EXPECT_EQ(0, reports) << "only an Update delivers";
    AddressablesManager::Update();
    EXPECT_EQ(1, reports);
    AddressablesManager::Update();
    EXPECT_EQ(1, reports);
}

TEST(AddressablesManagerTest, ALaterCatalogCallbackReplacesOneNotYetFired) {
    std::vector<int> fired;
    AddressablesManager::UpdateCatalog([&] { fired.push_back(1); });
    // No Update has run in between, so the first callback is still waiting and is dropped: fired
    // ends as {2}, not {1, 2}.
    AddressablesManager::UpdateCatalog([&] { fired.push_back(2); });
    AddressablesManager::Update();
    EXPECT_EQ(std::vector<int>{2}, fired);
}

TEST(AddressablesManagerTest, AThrowingCallbackIsLoggedAndNotFiredAgain) {
    engine::LogCapture log;
    int calls = 0;
    AddressablesManager::UpdateCatalog([&] {
        ++calls;
        throw std::runtime_error("catalog reader failed");
    });
    EXPECT_NO_THROW(AddressablesManager::Update());
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[AddressablesManager] Update Catalog callback failed: catalog reader failed"));
    // A throw does not leave the callback waiting for another try, so calls stays at 1.
    AddressablesManager::Update();
    EXPECT_EQ(1, calls);
}

TEST(AddressablesUpdateTest, DeliversEachFrameAndSurvivesSceneLoads) {
    engine::Player player;
    engine::Node* node = engine::Node::Create("AddressablesUpdate");
    node->AddComponent<AddressablesUpdate>();
    EXPECT_TRUE(node->SurvivesSceneLoads());
    int reports = 0;
    AddressablesManager::Init([&] { ++reports; });
    // This one frame completes the initialisation and also lets the component deliver, as the test
    // makes no call of Update itself.
    player.RunFrame(0.02);
    EXPECT_EQ(1, reports);
}

}  // namespace
}  // namespace QV
