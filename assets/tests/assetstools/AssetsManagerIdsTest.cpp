// A program of its own: handle ids are counted per process.
#include "assets/assetstools/AssetsManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/addressables/Addressables.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"

namespace QV::Asset {
namespace {

// Asks for two assets that do not exist and checks that loading and instantiating draw from one
// counter, giving 0 and then 1. Both callbacks have answered with null after one frame. An earlier
// request in the same process would shift both numbers, so further tests do not belong in this
// program.
TEST(AssetsManagerIdsTest, TheFirstRequestOfAProcessGetsZeroAndTheNextOne) {
    engine::Log::SetConsoleEnabled(false);
    engine::Player player;
    std::vector<bool> answered;
    EXPECT_EQ(0, AssetsManager::LoadAssetAsync("nowhere",
                                               [&](engine::Object* o) { answered.push_back(o == nullptr); }));
    EXPECT_EQ(1, AssetsManager::InstantiateAsync("nowhere",
                                                 [&](engine::Node* n) { answered.push_back(n == nullptr); }));
    player.RunFrame(0.02);
    EXPECT_EQ((std::vector<bool>{true, true}), answered) << "a failed load is delivered empty";
    engine::Addressables::Reset();
    engine::AsyncQueue::Clear();
}

}  // namespace
}  // namespace QV::Asset
