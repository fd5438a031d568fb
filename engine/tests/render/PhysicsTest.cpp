/*
 * Raycasts against box colliders, layer names and masks, camera rays, and streams over packaged
 * files are checked with small hand-computed scenes. Nodes, transforms and the camera are placed
 * directly and queried at once, without running a frame. Layer names are static state, set either
 * one by one or from a package's settings. The stream test needs no player and works on a
 * temporary folder.
 */
#include "engine/render/Physics.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/PackageAssets.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Screen.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

class PhysicsTest : public ::testing::Test {
  protected:
    // Built anew for each test, so nodes from an earlier test cannot be hit by a ray or found as
    // the main camera.
    Player player;
};

TEST_F(PhysicsTest, RaycastFindsTheNearestBoxInTheMaskTurnedAndScaledWithItsNode) {
    Node* near = Node::Create("near");
    near->GetTransform().SetPosition({0, 0, 5});
    near->GetTransform().SetLocalScale({0.1f, 0.1f, 0.1f});
    near->AddComponent<BoxCollider>();
    // Puts this box on bit 3 of a mask, while the far box stays on layer 0, which is bit 0.
    near->SetLayer(3);
    Node* far = Node::Create("far");
    far->GetTransform().SetPosition({0, 0, 10});
    far->GetTransform().SetEulerAngles({0, 45, 0});
    far->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
    const Ray ray{{0, 0, 0}, {0, 0, 1}};

    auto hit = Physics::Raycast(ray, 100, ~0);
    ASSERT_TRUE(hit);
    EXPECT_EQ("near", hit->collider->GetNode()->Name());
    // The unit box scaled by 0.1 reaches 0.05 from its centre, so the ray enters at 5 - 0.05 =
    // 4.95.
    EXPECT_NEAR(4.95f, hit->distance, 1e-4);

    hit = Physics::Raycast(ray, 100, 1);  // layer 0 only
    ASSERT_TRUE(hit);
    EXPECT_EQ("far", hit->collider->GetNode()->Name());
    // A 2 x 2 box turned by 45 degrees reaches sqrt(1 + 1), about 1.414, towards the ray, so the
    // hit lies near 8.586.
    EXPECT_NEAR(10 - std::sqrt(2.0f), hit->distance, 1e-3);  // the turned box's corner faces the ray

    // The reach of 8 ends before the corner at about 8.586, so the box is missed.
    EXPECT_FALSE(Physics::Raycast(ray, 8, 1));
    EXPECT_FALSE(Physics::Raycast({{0, 5, 0}, {0, 0, 1}}, 100, ~0));
    far->SetActive(false);
    EXPECT_FALSE(Physics::Raycast(ray, 100, 1));
}

TEST_F(PhysicsTest, LayersByNameAndTheMainCameraRay) {
    LayerMask::SetLayerName(12, "Scene");
    EXPECT_EQ(12, LayerMask::NameToLayer("Scene"));
    EXPECT_EQ(-1, LayerMask::NameToLayer("Missing"));
    // "Default" is layer 0 and gives bit 0; the unknown name adds no bit, although NameToLayer
    // answers -1 for it.
    EXPECT_EQ((1 << 12) | 1, LayerMask::GetMask("Scene", "Default", "Missing"));

    EXPECT_EQ(nullptr, Camera::Main());
    Node* node = Node::Create("cam");
    auto* camera = node->AddComponent<Camera>();
    EXPECT_EQ(nullptr, Camera::Main());  // not tagged
    node->SetTag("MainCamera");
    EXPECT_EQ(camera, Camera::Main());
    node->GetTransform().SetPosition({1, 2, 3});
    const Ray centre = camera->ScreenPointToRay({Screen::Width() / 2.0f, Screen::Height() / 2.0f, 0});
    EXPECT_NEAR(0, glm::length(centre.origin - glm::vec3(1, 2, 3)), 1e-5);
    // An unrotated camera looks along +z, so the ray through the screen's middle has a z of 1.
    EXPECT_NEAR(1, centre.direction.z, 1e-5);
    const Ray top =
        camera->ScreenPointToRay({Screen::Width() / 2.0f, static_cast<float>(Screen::Height()), 0});
    // The top edge lies 30 degrees above the centre, which makes the default vertical field of
    // view 60 degrees.
    EXPECT_NEAR(30, glm::degrees(std::atan2(top.direction.y, top.direction.z)),
                1e-3);  // half the field of view
}

TEST_F(PhysicsTest, LayerNamesComeFromThePackageSettings) {
    std::string error;
    const auto settings =
        PackageSettings::FromJson(R"({"engine.layers": ["Default", "", "Water", "", "", "UI", "",
        "", "", "UI3DObject"]})",
                                  &error);
    ASSERT_TRUE(settings.has_value()) << error;
    ASSERT_TRUE(LayerMask::Load(*settings, &error)) << error;
    EXPECT_EQ(9, LayerMask::NameToLayer("UI3DObject"));
    EXPECT_EQ(2, LayerMask::NameToLayer("Water"));
    EXPECT_EQ(5, LayerMask::NameToLayer("UI"));
    EXPECT_TRUE(LayerMask::Load(PackageSettings{}, &error));  // none: nothing changes
    EXPECT_EQ(9, LayerMask::NameToLayer("UI3DObject"));
    std::string list = R"("y")";
    for (int i = 0; i < 32; ++i) list = R"("x", )" + list;  // 33 names
    const auto tooMany = PackageSettings::FromJson(R"({"engine.layers": [)" + list + "]}", &error);
    ASSERT_TRUE(tooMany.has_value()) << error;
    EXPECT_FALSE(LayerMask::Load(*tooMany, &error));
    EXPECT_EQ("Setting \"engine.layers\" must be a list of at most 32 texts.", error);
    // The refused list leaves its last name unregistered; that name would have been layer 32, one
    // past the highest.
    EXPECT_EQ(-1, LayerMask::NameToLayer("y"));
}

TEST(PackageAssetsTest, NamesStayInsideTheFolderAndStreamsSkipAndReset) {
    testsupport::TempFolder folder;
    folder.Write("assets/a.bin", "0123456789");
    // Lies beside the assets folder, so names that climb out of it would find a real file if they
    // were let through.
    folder.Write("secret.bin", "s");
    const PackageAssetManager assets(folder.Path() / "assets");
    for (const char* name : {"", "../secret.bin", "x/../../secret.bin", "/etc/hostname", "none.bin", "."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nullptr, assets.Open(name));
    }
    auto stream = assets.Open("a.bin");
    ASSERT_NE(nullptr, stream);
    char out[10] = {};
    EXPECT_EQ(10, stream->Available());
    EXPECT_EQ(7, stream->Skip(7));
    // Seven of ten bytes are skipped, so a request for 10 returns the 3 that remain; at the end
    // Read gives -1 but Skip gives 0.
    EXPECT_EQ(3, stream->Read(out, 0, 10));
    EXPECT_EQ('7', out[0]);
    EXPECT_EQ(-1, stream->Read(out, 0, 10));
    EXPECT_EQ(0, stream->Skip(5));
    stream->Reset();
    EXPECT_EQ(2, stream->Read(out, 0, 2));
    EXPECT_EQ('0', out[0]);
    stream->Close();
    // A closed stream answers like one at its end and does not throw.
    EXPECT_EQ(-1, stream->Read(out, 0, 2));
    EXPECT_EQ(0, stream->Available());
}

}  // namespace
}  // namespace engine
