/*
 * Checks the helpers that scripts and game code use on nodes: transform setters, child searches,
 * hashing, colours, raycasts, screen capture, prefab maps and shader time. The tests share one
 * fixture with a Player, whose RunFrame moves time on and carries out deferred destruction, and a
 * LogCapture for the messages that some helpers write. Expected values are worked out by hand from
 * small node trees. The last test calls several of the same helpers from Lua, through the classes
 * that RegisterFrameScriptClasses adds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/ui/Screen.h"
#include "frame/objects/GameObjectUtil.h"
#include "frame/objects/LuaUtils.h"
#include "frame/objects/TimeScaleManager.h"
#include "frame/objects/TransformExtension.h"
#include "frame/objects/Utils.h"
#include "frame/objects/VideoPlayerHelper.h"
#include "frame/wrap_Frame.h"

namespace QV {
namespace {

// Compares axis by axis, so a failure shows which one is off. The tolerance leaves room for float
// error from rotations and from changing between world and local space.
void ExpectNear(const glm::vec3& expected, const glm::vec3& actual, float eps = 1e-3f) {
    EXPECT_NEAR(expected.x, actual.x, eps);
    EXPECT_NEAR(expected.y, actual.y, eps);
    EXPECT_NEAR(expected.z, actual.z, eps);
}

class ObjectHelpersTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    engine::Player player;
    engine::LogCapture log;
};

using TransformExtensionTest = ObjectHelpersTest;

TEST_F(TransformExtensionTest, PerAxisSettersKeepTheOtherComponents) {
    engine::Node* parent = engine::Node::Create("P");
    // A parent away from the origin makes world and local positions differ, so a setter that mixes
    // them up fails.
    parent->GetTransform().SetPosition({100, 0, 0});
    engine::Node* node = engine::Node::Create("N", parent);
    engine::Transform& t = node->GetTransform();
    TransformExtension::SetPosition(t, 1, 2, 3);
    TransformExtension::SetPositionX(t, 5);
    ExpectNear({5, 2, 3}, t.Position());
    TransformExtension::SetLocalPositionDeltaY(t, 4);
    // World x 5 under a parent at 100 is local -95, and y goes from 2 to 6.
    ExpectNear({5 - 100, 6, 3}, t.LocalPosition());
    EXPECT_NEAR(-95, TransformExtension::GetLoacalPositionX(t), 1e-4);
    TransformExtension::SetScaleZ(t, 2);
    ExpectNear({1, 1, 2}, t.LocalScale());
}

TEST_F(TransformExtensionTest, RotationDeltasAddTheNormalisedAngle) {
    struct Case {
        float delta;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {30, {40, 20, 0}}, {-10, {0, 20, 0}},  // 10 + 350 = 360, read back as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        engine::Node* node = engine::Node::Create("N");
        TransformExtension::SetRotation(node->GetTransform(), 10, 20, 0);
        TransformExtension::SetRotationDeltaX(node->GetTransform(), c.delta);
        const glm::vec3 e = TransformExtension::GetRotation(node->GetTransform());
        // The remainder is the distance to the nearest full turn, so 0 and 359.9999 count as the
        // same angle; a plain difference would fail there.
        EXPECT_NEAR(0, std::remainder(e.x - c.expected.x, 360.0f), 1e-3);
        EXPECT_NEAR(c.expected.y, e.y, 1e-3);
        EXPECT_NEAR(0, std::remainder(e.z, 360.0f), 1e-3);
    }
    EXPECT_NEAR(350, TransformExtension::NormalisedDelta(-10, 0, 0).x, 1e-3);
}

TEST_F(TransformExtensionTest, SetForwardTurnsTheForwardDirection) {
    engine::Node* node = engine::Node::Create("N");
    TransformExtension::SetForward(node->GetTransform(), 1, 0, 0);
    ExpectNear({1, 0, 0}, TransformExtension::GetForward(node->GetTransform()));
    TransformExtension::SetForward(node->GetTransform(), 0, 0, 0);  // no direction: left as it was
    ExpectNear({1, 0, 0}, TransformExtension::GetForward(node->GetTransform()));
}

using GameObjectUtilTest = ObjectHelpersTest;

TEST_F(GameObjectUtilTest, DfsSearchesAChildsSubtreeBeforeItsNextSibling) {
    engine::Node* root = engine::Node::Create("Root");
    engine::Node* a = engine::Node::Create("A", root);
    // This X lies two levels below A, while the other X is A's sibling. A search level by level
    // would find the sibling first.
    engine::Node* deep = engine::Node::Create("X", engine::Node::Create("B", a));
    engine::Node* sibling = engine::Node::Create("X", root);
    EXPECT_EQ(deep, GameObjectUtil::DFSFindObject(&root->GetTransform(), "X"));
    // The start node itself is not compared, only what lies below it.
    EXPECT_EQ(nullptr, GameObjectUtil::DFSFindObject(&root->GetTransform(), "Root"));
    EXPECT_EQ("Root/A/B/X", GameObjectUtil::GetPathToRoot(&deep->GetTransform()));
    // A path to a parent leaves that parent's name out, whereas the path to the root begins with
    // the root's name.
    EXPECT_EQ("X", GameObjectUtil::GetPathToParent(&deep->GetTransform(), &deep->Parent()->GetTransform()));
    EXPECT_EQ("B/X", GameObjectUtil::GetPathToParent(&deep->GetTransform(), &a->GetTransform()));
    // The path is looked up from the parent of a: X is found beside a, and A/B/X goes back down
    // through a itself.
    EXPECT_EQ(sibling, GameObjectUtil::GetPeer(a, "X"));
    EXPECT_EQ(deep, GameObjectUtil::GetPeer(a, "A/B/X"));
}

TEST_F(GameObjectUtilTest, GetChildComponentLogsAMissingChildOnlyWhenAsked) {
    engine::Node* root = engine::Node::Create("Root");
    engine::Node* child = engine::Node::Create("C", root);
    auto* renderer = child->AddComponent<engine::Renderer>();
    EXPECT_EQ(renderer,
              GameObjectUtil::GetChildComponent<engine::Renderer>(&root->GetTransform(), "C", true));
    EXPECT_EQ(nullptr,
              GameObjectUtil::GetChildComponent<engine::Renderer>(&root->GetTransform(), "D", false));
    EXPECT_EQ(0u, log.Count(engine::LogType::Error));
    EXPECT_EQ(nullptr,
              GameObjectUtil::GetChildComponent<engine::Renderer>(&root->GetTransform(), "D/E", true));
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "[GameObjectUtil:GetChildComponent] Get Child Error: D/E"));
}

TEST_F(GameObjectUtilTest, DestroyChildrenDetachesAtOnceAndDestroysAtTheFrameEnd) {
    engine::Node* root = engine::Node::Create("Root");
    // The Ref turns false once the node is destroyed, where a plain pointer would dangle.
    engine::Ref<engine::Node> a = engine::Node::Create("A", root);
    engine::Node::Create("B", root);
    GameObjectUtil::DestroyGameObjectChildren(root);
    EXPECT_TRUE(root->Children().empty());
    player.RunFrame(0.016);
    EXPECT_FALSE(a);
    EXPECT_TRUE(GameObjectUtil::IsNull(a.Get()));
}

using UtilsTest = ObjectHelpersTest;

TEST_F(UtilsTest, ToHashCountsTheLowByteOfEachUtf16Unit) {
    struct Case {
        const char* text;
        uint32_t hash;
    };
    // Each step multiplies by 31 and adds the low byte: ab is 97 * 31 + 98 = 3105 and ba is 98 *
    // 31 + 97 = 3135. In the last row the final step gives 2184770674 * 31 + 87 = 67727890981,
    // whose low 32 bits are 3303381541.
    const Case cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 3105},
        {"ba", 3135},
        {"文", 135},                 // U+6587: only 0x87 counts
        {"Icon.文字", 3303381541u},  // wraps at 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.hash, Utils::ToHash(std::string_view(c.text)));
    }
    // The UTF-8 form has to be decoded first: 文 is three bytes there but a single UTF-16 unit.
    EXPECT_EQ(Utils::ToHash(std::string_view("Icon.文字")), Utils::ToHash(std::u16string_view(u"Icon.文字")));
}

TEST_F(UtilsTest, HexToColorReadsRrggbbaaPaddedOnTheLeft) {
    struct Case {
        int hex;
        glm::vec4 color;
    };
    // From the top byte down: red, green, blue, alpha. A colour written with six digits therefore
    // shifts, and 00FF00 comes out as blue with zero alpha, not as green.
    const Case cases[] = {
        {static_cast<int>(0xFF0000FFu), {1, 0, 0, 1}},
        {0x00FF00, {0, 0, 1, 0}},  // six digits: 0000ff00
        {-1, {1, 1, 1, 1}},
        {0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(c.color, Utils::HexToColor(c.hex));
    }
}

TEST_F(UtilsTest, MinutesTextDropsHoursAndNeverIndexesPastItsTable) {
    struct Case {
        float seconds;
        const char* text;
    };
    // 3725 seconds are 1 h 2 min 5 s, and the hour is dropped. Fractions are cut off, so 59.9
    // stays 59. NaN and infinity have to be caught before a cast, since C++ leaves casting them to
    // an integer undefined.
    const Case cases[] = {
        {3725, "02:05"},
        {59.9f, "00:59"},
        {3600, "00:00"},
        {-5, "00:00"},
        {std::numeric_limits<float>::quiet_NaN(), "00:00"},
        {std::numeric_limits<float>::infinity(), "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(c.text, Utils::GetMinsTimeStrWithoutDay(c.seconds));
    }
}

TEST_F(UtilsTest, RaycastSceneHitsBoxesOnTheSceneLayersOnly) {
    engine::LayerMask::SetLayerName(8, "Scene");
    engine::LayerMask::SetLayerName(9, "Guide");
    engine::Node* cameraNode = engine::Node::Create("Main Camera");
    cameraNode->SetTag("MainCamera");
    cameraNode->AddComponent<engine::Camera>();
    engine::Node* box = engine::Node::Create("House");
    box->GetTransform().SetPosition({0, 0, 10});
    box->AddComponent<engine::BoxCollider>();
    box->SetLayer(8);
    // The ray through the middle of the screen runs along the camera's forward axis, where the box
    // stands 10 units away.
    const glm::vec3 center(engine::Screen::Width() / 2.0f, engine::Screen::Height() / 2.0f, 0);

    EXPECT_EQ(box, Utils::RaycastScene(center));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "[RaycastScene] hit scene gameobject: House"));
    EXPECT_EQ(nullptr, Utils::RaycastScene({0, 0, 0}));  // the corner ray passes beside it
    box->SetLayer(0);
    EXPECT_EQ(nullptr, Utils::RaycastScene(center));
    // The second argument is a bit mask: 1 is the bit of layer 0, where the box now is, and not
    // layer 1.
    EXPECT_EQ(box, Utils::RaycastSceneWithLayer(center, 1));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "[RaycastSceneWithLayer] hit scene gameobject: House"));
    box->GetTransform().SetPosition({0, 0, 1200});  // beyond 1000 units
    EXPECT_EQ(nullptr, Utils::RaycastSceneWithLayer(center, 1));
}

TEST_F(UtilsTest, CaptureRendersEachCameraOnceAndResetsTheirTargets) {
    auto* first = engine::Node::Create("A")->AddComponent<engine::Camera>();
    auto* second = engine::Node::Create("B")->AddComponent<engine::Camera>();
    // The width of 64.7 is cut to 64 whole pixels.
    const auto texture = Utils::Capture({first, second}, {0, 0, 64.7f, 32});
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(64, texture->Width());
    EXPECT_EQ(32, texture->Height());
    EXPECT_EQ(engine::Color32{}, texture->GetPixel(5, 5));
    // Capture points the cameras at its own target to draw, so it has to set them back to null,
    // and the active render texture as well.
    for (engine::Camera* c : {first, second}) {
        EXPECT_EQ(1, c->RenderCount());
        EXPECT_EQ(nullptr, c->TargetTexture());
    }
    EXPECT_EQ(nullptr, engine::RenderTexture::Active());
    // An area with a negative side gives null instead of a texture.
    EXPECT_EQ(nullptr, Utils::Capture({first}, {0, 0, -4, 4}));
}

using LuaUtilsTest = ObjectHelpersTest;

TEST_F(LuaUtilsTest, PrefabMapHoldsDottedPathsBelowTheRoot) {
    engine::Node* root = engine::Node::Create("Root");
    engine::Node* a = engine::Node::Create("A", root);
    engine::Node* b = engine::Node::Create("B", a);
    engine::Node* c = engine::Node::Create("C", root);
    c->SetActive(false);
    const auto map = LuaUtils::GeneratePrefabMap(&root->GetTransform());
    // Depth first in child order: A, A.B, then C, which is listed although it is inactive. The
    // root has no entry, and its name is in no path.
    ASSERT_EQ(3u, map.size());
    EXPECT_EQ(std::make_pair(std::string("A"), a), map[0]);
    EXPECT_EQ(std::make_pair(std::string("A.B"), b), map[1]);
    EXPECT_EQ(std::make_pair(std::string("C"), c), map[2]);
}

TEST_F(LuaUtilsTest, SortingOffsetReachesInactiveRenderersAndCanvases) {
    engine::Node* root = engine::Node::Create("Root");
    auto* renderer = root->AddComponent<engine::Renderer>();
    renderer->SetSortingOrder(8);
    engine::Node* child = engine::Node::Create("Child", root);
    auto* canvas = child->AddComponent<engine::Canvas>();
    canvas->SetSortingOrder(20);
    child->SetActive(false);
    // The offset is added to the orders already set: 8 - 3 = 5 and 20 - 3 = 17. The root's own
    // renderer is shifted along with the children.
    LuaUtils::SetChildrenSortingOrder(root, -3);
    EXPECT_EQ(5, renderer->SortingOrder());
    EXPECT_EQ(17, canvas->SortingOrder());
}

TEST_F(ObjectHelpersTest, VideoTargetAndUnscaledShaderTime) {
    engine::Node* node = engine::Node::Create("Video");
    auto* video = node->AddComponent<engine::VideoPlayer>();
    // Adding the helper to the video player's node is enough to create the texture and set it as
    // the target; no frame runs before the checks.
    auto* helper = node->AddComponent<VideoPlayerHelper>();
    ASSERT_NE(nullptr, video->TargetTexture());
    EXPECT_EQ(helper->m_RT(), video->TargetTexture());
    EXPECT_EQ(1280, helper->m_RT()->Width());
    EXPECT_EQ(720, helper->m_RT()->Height());
    EXPECT_EQ(16, helper->m_RT()->DepthBits());

    // At half speed, two frames of 0.25 s move scaled time by 0.25 but unscaled time by 0.5, so
    // the value read below tells the two clocks apart.
    engine::Time::SetTimeScale(0.5);
    player.RunFrame(0.25);
    player.RunFrame(0.25);
    TimeScaleManager::SetShaderUnscaleTime(false);
    EXPECT_NEAR(0.5, engine::Shader::GetGlobalFloat("UnscaleTime"), 1e-6);
    // Passing true writes 0, whereas false writes the unscaled time.
    TimeScaleManager::SetShaderUnscaleTime(true);
    EXPECT_EQ(0.0f, engine::Shader::GetGlobalFloat("UnscaleTime"));
    // The time scale is global and would slow down the tests that follow.
    engine::Time::SetTimeScale(1.0);
}

TEST_F(ObjectHelpersTest, ScriptsCallHelpersAsMethodsWithFloatArrays) {
    binding::LuaEnv env;
    // Has to come before the script, which reaches the helpers both as methods of a node and
    // through the QV table.
    RegisterFrameScriptClasses(env);
    engine::Node* root = engine::Node::Create("Root");
    engine::Node::Create("B", engine::Node::Create("A", root));
    env.Global().Set("node", root);
    // Lua arrays begin at 1, so p[1] is x. SetPosition takes three numbers, SetLocalPosition one
    // table. GeneratePrefabMap fills the table it is given, and the last assert needs the same
    // node, fetched in two ways, to compare equal in Lua.
    env.DoString(R"(
        node:SetPosition(1, 2, 3)
        node:SetPositionX(5)
        local p = node:GetPosition()
        assert(p[1] == 5 and p[2] == 2 and p[3] == 3, "position")
        node:SetLocalPosition({7, 8, 9})
        assert(node:GetLoacalPositionY() == 8, "local")
        node:SetRotation(10, 20, 0)
        node:SetRotationDeltaX(30)
        assert(math.abs(node:GetRotation()[1] - 40) < 1e-3, "rotation")
        assert(QV.Utils.ToHash("ba") == 3135, "hash")
        assert(QV.Utils.GetMinsTimeStrWithoutDay(-5) == "00:00", "time")
        local map = {}
        QV.LuaUtils.GeneratePrefabMap(node, map)
        assert(map["A.B"] ~= nil and map["A"] ~= nil and map["Root"] == nil, "map")
        assert(QV.GameObjectUtil.DFSFindObject(node, "B") == map["A.B"], "dfs")
    )");
}

}  // namespace
}  // namespace QV
