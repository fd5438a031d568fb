// The shared render node: one persistent root with its texture, and the camera record it publishes as copies
// come and go.
#include "widgets/ui3d/UI3DRenderRoot.h"

#include <gtest/gtest.h>

#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"

namespace QV::NR {
namespace {

using engine::Camera;
using engine::Node;

// One shared root is driven through adding, fetching and removing copies, and the tests check
// which camera its record names. Adding puts a copy of a model under the root and returns its id;
// a copy with a camera takes over RenderID at once. The matrix and far values are written only by
// a frame, and only while a main camera exists. Removing the copy that was published hands the
// record to another copy with a camera, or else to the root's own. Tests that read values
// therefore make a main camera and run a frame first, while those that read only ids need neither.
class UI3DRenderRootTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
        engine::LayerMask::SetLayerName(9, "UI3DObject");
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    // A model template: a top object with, optionally, a camera at some depth below it.
    Node* Model(const char* name, bool withCamera, bool deep, float far) {
        Node* top = Node::Create(name);
        if (!withCamera) return top;
        // Where the camera sits decides what RenderID holds. On the top object it equals the
        // copy's id; on the child "cam" it is the child's id, which differs from the one
        // AddRenderer returned.
        Node* holder = deep ? Node::Create("cam", top) : top;
        holder->AddComponent<Camera>()->SetFarClipPlane(far);
        return top;
    }
    // The tag is what makes this the main camera. It stands away from the origin, so a root that
    // failed to follow it would be noticed.
    Node* MainCamera() {
        Node* node = Node::Create("main");
        node->SetTag("MainCamera");
        node->GetTransform().SetPosition({1, 2, -10});
        node->AddComponent<Camera>();
        return node;
    }
    // Instance ids are wider than the 32-bit ids the root publishes, so they are narrowed before
    // comparing.
    int32_t IdOf(const Node* n) { return static_cast<int32_t>(n->InstanceId()); }
    engine::Player player;
    engine::LogCapture log;
};

TEST_F(UI3DRenderRootTest, TheFirstReadMakesOnePersistentRootAndADestroyedOneIsMadeAfresh) {
    // Counted before the root exists, so the same number after its destruction shows that its
    // texture went back.
    const int taken = engine::RenderTexture::TemporaryInUseCount();
    UI3DRenderRoot* root = UI3DRenderRoot::Instance();
    Node* node = root->GetNode();
    EXPECT_EQ("UI3DRenderNode", node->Name());
    EXPECT_EQ(9, node->Layer());
    EXPECT_TRUE(node->SurvivesSceneLoads());
    engine::RenderTexture* texture = root->Texture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(1280, texture->Width());
    EXPECT_EQ(720, texture->Height());
    EXPECT_EQ(16, texture->DepthBits());
    EXPECT_EQ(engine::RenderTextureFormat::ARGB32, texture->Format());
    EXPECT_TRUE(texture->IsTemporaryInUse());
    const Camera* own = node->GetComponent<Camera>();
    ASSERT_NE(nullptr, own);
    // The record is read from this camera while it stays disabled, so being off does not keep it
    // from being published.
    EXPECT_FALSE(own->Enabled());
    EXPECT_EQ(root, UI3DRenderRoot::Instance());
    EXPECT_EQ(1u, engine::World::Current().FindAll<UI3DRenderRoot>(true).size());

    // The id is kept because the old pointer is of no use after the destruction, and a new object
    // could even get the same address.
    const int64_t firstId = root->InstanceId();
    engine::DestroyImmediate(node);
    EXPECT_FALSE(texture->IsTemporaryInUse());
    EXPECT_EQ(taken, engine::RenderTexture::TemporaryInUseCount());
    // Existing only looks and Instance creates when there is none, so asking Instance here would
    // hide that the root is gone.
    EXPECT_EQ(nullptr, UI3DRenderRoot::Existing());
    UI3DRenderRoot* fresh = UI3DRenderRoot::Instance();
    EXPECT_NE(firstId, fresh->InstanceId());
    EXPECT_TRUE(fresh->m_Renderers.empty());
    EXPECT_TRUE(fresh->Texture()->IsTemporaryInUse());
}

TEST_F(UI3DRenderRootTest, TheRecordFollowsTheLastCopyWithACameraAndFallsBackWhenItGoes) {
    Node* main = MainCamera();
    UI3DRenderRoot* root = UI3DRenderRoot::Instance();
    Node* rootNode = root->GetNode();
    // The root publishes itself from the start, before any frame or copy.
    EXPECT_EQ(IdOf(rootNode), root->GetVirtualCameraData().RenderID);
    player.RunFrame(0.02);
    // No copies: the root's own camera, placed at the main camera.
    EXPECT_EQ(main->GetTransform().Position(), rootNode->GetTransform().Position());
    EXPECT_EQ(rootNode->GetComponent<Camera>()->WorldToCameraMatrix(),
              root->GetVirtualCameraData().ViewMatrix);

    const int first = root->AddRenderer(Model("heroA", true, true, 50.0f));
    // The later copy wins: it takes the record from the first one, which also has a camera.
    const int second = root->AddRenderer(Model("heroB", true, false, 0.0f));
    EXPECT_EQ(2u, rootNode->Children().size());
    EXPECT_EQ(second, root->GetVirtualCameraData().RenderID);
    Node* firstCopy = root->GetRenderer(first);
    ASSERT_NE(nullptr, firstCopy);
    EXPECT_EQ(rootNode, firstCopy->Parent());
    EXPECT_FALSE(root->GetRenderer(second)->GetComponent<Camera>()->Enabled());  // copies' cameras stay off
    player.RunFrame(0.02);
    // A far plane of 0 gives InvFar 0 instead of a division by zero. With the first copy's far
    // plane of 50, the same field becomes 1 / 50 = 0.02.
    EXPECT_EQ(0.0f, root->GetVirtualCameraData().FarClipPlane);
    EXPECT_EQ(0.0f, root->GetVirtualCameraData().InvFar);

    // RenderID changes back during the removal itself; the far values follow with the next frame.
    root->RemoveRenderer(second);
    const Node* deepCamera = firstCopy->FindChild("cam");
    ASSERT_NE(nullptr, deepCamera);
    EXPECT_EQ(IdOf(deepCamera), root->GetVirtualCameraData().RenderID);  // the object carrying it
    player.RunFrame(0.02);
    EXPECT_FLOAT_EQ(50.0f, root->GetVirtualCameraData().FarClipPlane);
    EXPECT_FLOAT_EQ(0.02f, root->GetVirtualCameraData().InvFar);

    // A copy without a camera, and its removal: nothing published changes.
    const int plain = root->AddRenderer(Model("stone", false, false, 0.0f));
    EXPECT_EQ(IdOf(deepCamera), root->GetVirtualCameraData().RenderID);
    root->RemoveRenderer(plain);
    EXPECT_EQ(IdOf(deepCamera), root->GetVirtualCameraData().RenderID);
    // The camera reference and RenderID are two separate fields and must keep naming the same
    // camera.
    EXPECT_EQ(deepCamera->GetComponent<Camera>(), root->m_CurrentCam.Get());
}

TEST_F(UI3DRenderRootTest, RemovingTheCopyThatCarriesADeeperPublishedCameraFallsBackToTheRoot) {
    MainCamera();
    UI3DRenderRoot* root = UI3DRenderRoot::Instance();
    const int first = root->AddRenderer(Model("heroA", true, true, 50.0f));
    const int second = root->AddRenderer(Model("heroB", true, false, 70.0f));
    root->RemoveRenderer(second);  // RenderID now names the deeper object of the first copy
    // Makes sure the case is the intended one. If removal compared only the copy's id with
    // RenderID, it would miss a camera deeper in that copy and keep publishing one that is gone.
    ASSERT_NE(first, root->GetVirtualCameraData().RenderID);
    root->RemoveRenderer(first);
    EXPECT_EQ(IdOf(root->GetNode()), root->GetVirtualCameraData().RenderID);
    EXPECT_EQ(root->GetNode()->GetComponent<Camera>(), root->m_CurrentCam.Get());
    player.RunFrame(0.02);
    EXPECT_FLOAT_EQ(1000.0f, root->GetVirtualCameraData().FarClipPlane);  // the root's own camera
    EXPECT_TRUE(root->GetNode()->Children().empty());
}

TEST_F(UI3DRenderRootTest, UnknownIdsLogAndGiveNone) {
    UI3DRenderRoot* root = UI3DRenderRoot::Instance();
    const int kept = root->AddRenderer(Model("heroA", true, false, 50.0f));
    // The offset makes an id that no copy holds, as only one copy exists.
    EXPECT_EQ(nullptr, root->GetRenderer(kept + 12345));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "ID not exsist"));
    // Without clearing, the message from GetRenderer would satisfy the check meant for
    // RemoveRenderer.
    log.Clear();
    root->RemoveRenderer(kept + 12345);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "ID not exsist"));
    // A failed removal changes nothing: the record and the copy both stay.
    EXPECT_EQ(kept, root->GetVirtualCameraData().RenderID);
    EXPECT_NE(nullptr, root->GetRenderer(kept));
    // An empty model gives id 0, which stands for no copy.
    EXPECT_EQ(0, root->AddRenderer(nullptr));
}

TEST_F(UI3DRenderRootTest, WithoutAMainCameraTheRecordKeepsItsLastValues) {
    UI3DRenderRoot* root = UI3DRenderRoot::Instance();
    root->AddRenderer(Model("heroA", true, false, 50.0f));
    player.RunFrame(0.02);
    // The copy's camera has a far plane of 50, yet the record still holds its initial 0, because
    // refreshing needs a main camera.
    EXPECT_EQ(0.0f, root->GetVirtualCameraData().FarClipPlane);  // never refreshed
    Node* main = MainCamera();
    player.RunFrame(0.02);
    EXPECT_FLOAT_EQ(50.0f, root->GetVirtualCameraData().FarClipPlane);
    engine::DestroyImmediate(main);
    // The published camera changes to 80 while no main camera exists. A refresh would show 80, so
    // finding 50 proves that the frame left the old values alone.
    root->m_CurrentCam->SetFarClipPlane(80.0f);
    player.RunFrame(0.02);
    EXPECT_FLOAT_EQ(50.0f, root->GetVirtualCameraData().FarClipPlane);
}

}  // namespace
}  // namespace QV::NR
