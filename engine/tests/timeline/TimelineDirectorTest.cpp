/*
 * Checks that a director binds scene objects to a timeline's tracks by the track itself and not by
 * its stream name, and that a binding doesn't outlive the object it points to.
 */
#include "engine/timeline/TimelineDirector.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Player.h"

namespace engine {
namespace {

TEST(TimelineDirectorTest, OutputsKeepTheirStreamNamesAndBindByTrack) {
    Player player;
    TimelineAsset timeline("cut scene");
    TimelineTrack* hero = timeline.AddOutput("Hero");
    TimelineTrack* camera = timeline.AddOutput("Camera");
    // The second "Hero" would share the first one's binding if the director looked bindings up by
    // name.
    TimelineTrack* hero2 = timeline.AddOutput("Hero");
    ASSERT_EQ(3u, timeline.Outputs().size());
    EXPECT_EQ("Camera", timeline.Outputs()[1].streamName);
    EXPECT_EQ(camera, timeline.Outputs()[1].sourceObject.Get());

    auto* director = Node::Create("director")->AddComponent<TimelineDirector>();
    director->SetPlayableAsset(&timeline);
    EXPECT_EQ(&timeline, director->PlayableAsset());
    Node* actor = Node::Create("actor");
    director->SetGenericBinding(hero, actor);
    EXPECT_EQ(actor, director->GetGenericBinding(hero));
    EXPECT_EQ(nullptr, director->GetGenericBinding(hero2)) << "equal names are separate outputs";
    EXPECT_EQ(nullptr, director->GetGenericBinding(camera));
    director->SetGenericBinding(hero, nullptr);
    EXPECT_EQ(nullptr, director->GetGenericBinding(hero));

    // The unique_ptr is the object's sole owner, so reset() frees it while it is still bound; the
    // director must notice this and not hand back a dangling pointer.
    auto temporary = std::make_unique<Object>("gone");
    director->SetGenericBinding(camera, temporary.get());
    temporary.reset();
    EXPECT_EQ(nullptr, director->GetGenericBinding(camera)) << "a freed object reads as none";
}

}  // namespace
}  // namespace engine
