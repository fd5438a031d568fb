/*
 * Checks the asynchronous side of bundle loading: requests are queued when they start and complete
 * either when the player runs a frame or when their result is read. Each test opens or loads from
 * a bundle file that the fixture writes, then drives the queue with RunFrame or forces completion
 * through a getter. The queue and the set of loaded bundles are process-wide, so the fixture
 * empties both after each test.
 */
#include "engine/content/BundleRequests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/BundleWriter.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

class BundleRequestsTest : public testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        // Two main assets are written, and only the atlas has sub-assets. The load tests rely on
        // that mix of types and on the order in which the entries are added.
        BundleWriter writer("ui.bundle");
        writer.AddAsset("atlas.png", "atlas", "PNG");
        writer.AddSubAsset("atlas.png", "gem", "sprite", "{}");
        writer.AddSubAsset("atlas.png", "coin", "sprite", "{}");
        writer.AddAsset("title.txt", "text", "Title");
        ASSERT_TRUE(writer.WriteToFile(folder.Path() / "ui.bundle"));
    }
    void TearDown() override {
        // Drops steps that a test left queued before the bundles are unloaded, so none of them can
        // run in the next test's first frame.
        AsyncQueue::Clear();
        Bundle::UnloadAll(true);
        Log::SetConsoleEnabled(true);
    }
    // A null reference becomes "<null>" and keeps its place, so a hole in a result shows up as a
    // mismatch instead of a crash.
    static std::vector<std::string> Names(const std::vector<Ref<Asset>>& assets) {
        std::vector<std::string> names;
        for (const auto& asset : assets) names.push_back(asset ? asset->Name() : "<null>");
        return names;
    }

    testsupport::TempFolder folder;
    Player player;
};

TEST_F(BundleRequestsTest, OpenCompletesInTheNextFrame) {
    auto request = BundleOpenRequest::Start(folder.Path() / "ui.bundle");
    int completions = 0;
    request->OnCompleted([&](AsyncRequest&) { ++completions; });
    EXPECT_FALSE(request->IsDone());
    // Starting the request must not open the file yet; no bundle is registered until the frame
    // runs.
    EXPECT_TRUE(Bundle::AllLoadedBundles().empty());
    player.RunFrame(0.02);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(1, completions);
    ASSERT_TRUE(request->GetBundle());
    EXPECT_EQ("ui.bundle", request->GetBundle()->Name());
    // A callback added to a completed request runs inside the call.
    request->OnCompleted([&](AsyncRequest&) { ++completions; });
    EXPECT_EQ(2, completions);
}

TEST_F(BundleRequestsTest, ReadingTheResultFinishesAtOnce) {
    auto open = BundleOpenRequest::Start(folder.Path() / "ui.bundle");
    int completions = 0;
    open->OnCompleted([&](AsyncRequest&) { ++completions; });
    // Asking an unfinished request for its result completes it inside the call, callbacks
    // included. No frame has run when the count reaches 1.
    const Ref<Bundle> bundle = open->GetBundle();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(1, completions);
    auto load = AssetLoadRequest::Load(bundle, "title.txt", EngineTypes::TextAsset());
    EXPECT_FALSE(load->IsDone());
    ASSERT_TRUE(load->GetAsset());
    EXPECT_EQ("Title", load->GetAsset()->Text());
    // Both requests still have their steps in the queue. Running those must not complete them a
    // second time, so the count stays at 1.
    player.RunFrame(0.02);  // the queued steps find them done
    EXPECT_EQ(1, completions);
}

TEST_F(BundleRequestsTest, MissingFileGivesNoBundle) {
    LogCapture log;
    auto request = BundleOpenRequest::Start(folder.Path() / "none.bundle");
    player.RunFrame(0.02);
    // A failed open still counts as done. Callers have to test the bundle and can't take
    // completion for success.
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(request->GetBundle());
    EXPECT_TRUE(log.Contains(LogType::Error, "none.bundle"));
}

TEST_F(BundleRequestsTest, LoadsKeepOnlyAssetsOfTheRequestedType) {
    const Ref<Bundle> bundle = Bundle::LoadFromFile(folder.Path() / "ui.bundle");
    ASSERT_TRUE(bundle);
    const Type* sprite = EngineTypes::Sprite();
    struct Case {
        std::shared_ptr<AssetLoadRequest> request;
        std::vector<std::string> expected;
    };
    // A null type means no filter. With the sprite type, LoadWithSubAssets drops the atlas itself
    // and keeps its two sprites, while the base asset type lets all four through. The results list
    // each main asset followed by its sub-assets in the order they were added.
    const Case cases[] = {
        {AssetLoadRequest::Load(bundle, "title.txt", nullptr), {"title.txt"}},
        {AssetLoadRequest::Load(bundle, "title.txt", sprite), {}},
        {AssetLoadRequest::Load(bundle, "gem", nullptr), {}},  // sub-assets are reached through their asset
        {AssetLoadRequest::LoadWithSubAssets(bundle, "atlas.png", nullptr), {"atlas.png", "gem", "coin"}},
        {AssetLoadRequest::LoadWithSubAssets(bundle, "atlas.png", sprite), {"gem", "coin"}},
        {AssetLoadRequest::LoadAll(bundle, EngineTypes::Asset()), {"atlas.png", "gem", "coin", "title.txt"}},
        {AssetLoadRequest::LoadAll(bundle, EngineTypes::TextAsset()), {"title.txt"}},
    };
    // All seven requests were queued above, and one frame finishes them all.
    player.RunFrame(0.02);
    for (const Case& c : cases) {
        EXPECT_TRUE(c.request->IsDone());
        EXPECT_EQ(c.expected, Names(c.request->AllAssets()));
    }
    // This request is still queued when its bundle is unloaded. Reading it forces the load, which
    // then finds no bundle and gives null.
    auto late = AssetLoadRequest::Load(bundle, "title.txt", nullptr);
    bundle->Unload(true);
    EXPECT_FALSE(late->GetAsset());  // the bundle went before the load ran
}

}  // namespace
}  // namespace engine
