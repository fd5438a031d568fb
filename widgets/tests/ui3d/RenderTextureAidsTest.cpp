// The render-texture aids, the display box and the screenshot, frame by frame.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/content/Application.h"
#include "engine/content/EngineComponents.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "tools/testsupport/TempFolder.h"
#include "widgets/ui3d/DisplayBox.h"
#include "widgets/ui3d/RenderTextrueAid.h"
#include "widgets/ui3d/RenderTextureCapture.h"
#include "widgets/ui3d/RenderTextureLoader.h"
#include "widgets/ui3d/ScreenShot.h"
#include "widgets/ui3d/UI3DRenderRoot.h"

namespace QV::NR {
namespace {

using engine::Camera;
using engine::Node;
using engine::RectTransform;

// Small node trees are built around aids, loaders, display boxes and a screenshot, and the tests
// check the nodes, textures and recorded render calls that result. An aid either turns its camera
// root into a capture with its own texture, through Load, or puts a copy under the shared render
// root, through LoadRenderer; its RawImage shows the result. Counting the temporary textures in
// use before and after an action shows whether they were given back. The screenshot tests extend
// this fixture with material files on disk and an odd screen size.
class RenderTextureAidsTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
        // The display box finds its layer by this name, and the number 9 is what the tests later
        // expect on the objects it shows.
        engine::LayerMask::SetLayerName(9, "UI3DObject");
        // The index is static and outlives a test, so without this reset the expected z positions
        // would depend on which tests ran earlier.
        RenderTextureCapture::CameraIndex = 0;
        cameraRoot = Node::Create("camera_root");
        cameraRoot->AddComponent<Camera>();
        Node::Create("scene_target", cameraRoot);
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    // Nothing is loaded yet in the aid this returns; each test picks Load or LoadRenderer itself.
    // The RawImage on the same node is where the loaded texture shows up.
    RenderTextrueAid* Aid(const char* name) {
        Node* node = RectTransform::CreateNode(name);
        node->AddComponent<engine::RawImage>();
        auto* aid = node->AddComponent<RenderTextrueAid>();
        aid->m_CameraRoot = cameraRoot;
        return aid;
    }
    engine::Player player;
    engine::LogCapture log;
    Node* cameraRoot = nullptr;
};

TEST_F(RenderTextureAidsTest, CapturesSitFurtherAlongZInMakingOrderAlsoAfterReleases) {
    RenderTextrueAid* first = Aid("first");
    RenderTextrueAid* second = Aid("second");
    first->Load();
    second->Load();
    // The index only moves forward: the second capture stays at z 100 and the third goes to 200,
    // although the first has gone by then. Reusing the freed place, or counting live captures,
    // could put two of them on one spot.
    engine::DestroyImmediate(first->GetNode());  // releases its capture
    RenderTextrueAid* third = Aid("third");
    third->Load();
    player.RunFrame(0.02);
    EXPECT_EQ(glm::vec3(10000, 10000, 100), second->GetSceneTarget()->GetTransform().Position());
    EXPECT_EQ(glm::vec3(10000, 10000, 200), third->GetSceneTarget()->GetTransform().Position());

    Node* target = third->GetSceneTarget();
    EXPECT_EQ("RTCamera", target->Tag());
    EXPECT_TRUE(target->SurvivesSceneLoads());
    const auto* capture = target->GetComponent<RenderTextureCapture>();
    const Camera* camera = target->GetComponent<Camera>();
    // The far plane equals the spacing of 100 between captures, so a camera's view ends no further
    // away than the next place.
    EXPECT_EQ(100.0f, camera->FarClipPlane());
    EXPECT_EQ(-100.0f, camera->Depth());
    // One texture ties the parts together: the capture holds it, the camera draws into it and the
    // RawImage shows it. All three must be the same object, or the image would show something else
    // than the camera draws.
    EXPECT_EQ(capture->TargetTexture(), camera->TargetTexture());
    EXPECT_EQ(1280, capture->TargetTexture()->Width());
    EXPECT_EQ(0, capture->TargetTexture()->DepthBits());
    EXPECT_EQ(capture->TargetTexture(), third->GetNode()->GetComponent<engine::RawImage>()->GetTexture());

    // The capture's node is not a child of the aid, so its active state has to be switched along
    // with the aid explicitly.
    third->SetEnabled(false);
    EXPECT_FALSE(target->ActiveSelf());
    third->SetEnabled(true);
    EXPECT_TRUE(target->ActiveSelf());
}

TEST_F(RenderTextureAidsTest, ARepeatedLoadReleasesTheFirstCaptureAndTheAidsCopyEndsWithIt) {
    RenderTextrueAid* aid = Aid("aid");
    aid->Load();
    // A Ref turns false once its node is destroyed, which a plain pointer could not show.
    const engine::Ref<Node> firstTarget(aid->GetSceneTarget());
    // Counted after the first load, so the number already includes one texture for this aid. A
    // second load that kept the old one would give one more.
    const int taken = engine::RenderTexture::TemporaryInUseCount();
    aid->Load();
    player.RunFrame(0.02);
    EXPECT_FALSE(firstTarget);
    EXPECT_EQ(taken, engine::RenderTexture::TemporaryInUseCount());  // the first texture went back
    ASSERT_NE(nullptr, aid->GetSceneTarget());

    UI3DRenderRoot* root = UI3DRenderRoot::Instance();
    // LoadRenderer switches the RawImage from the capture's texture to the one the shared root
    // owns, so copies by several aids would share a picture.
    const int firstCopy = aid->LoadRenderer();
    EXPECT_EQ(root->Texture(), aid->GetNode()->GetComponent<engine::RawImage>()->GetTexture());
    // An aid holds one copy at a time: the new load removes the first copy, and GetRenderer
    // follows the new id.
    const int secondCopy = aid->LoadRenderer();
    EXPECT_FALSE(root->HasRenderer(firstCopy));
    EXPECT_EQ(root->GetRenderer(secondCopy), aid->GetRenderer());
    engine::DestroyImmediate(aid->GetNode());
    EXPECT_FALSE(root->HasRenderer(secondCopy));
    // The root logs this error for an id it does not know, so its absence shows that no copy was
    // removed twice.
    EXPECT_FALSE(log.Contains(engine::LogType::Error, "ID not exsist"));
}

TEST_F(RenderTextureAidsTest, GettersWithNothingLoadedLogAndGiveNone) {
    RenderTextrueAid* aid = Aid("aid");
    EXPECT_EQ(nullptr, aid->GetSceneTarget());
    EXPECT_EQ(nullptr, aid->GetRenderer());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "ID not exsist"));
}

TEST_F(RenderTextureAidsTest, TheLoaderShowsHidesAndRemovesItsCopyAndWithIdZeroDoesNothing) {
    Node* idle = RectTransform::CreateNode("idle");
    auto* idleRaw = idle->AddComponent<engine::RawImage>();
    // The node stays inactive while the image list is filled, so the loader first wakes with the
    // list complete. It then hands the root's texture to the image even with no copy loaded.
    idle->SetActive(false);
    auto* nothing = idle->AddComponent<RenderTextureLoader>();
    nothing->m_RawImages.emplace_back(idleRaw);
    idle->SetActive(true);
    player.RunFrame(0.02);
    EXPECT_EQ(UI3DRenderRoot::Instance()->Texture(), idleRaw->GetTexture());
    // Switching off, on and destroying would each be a chance to look up id 0, which the root
    // would report as unknown.
    nothing->SetEnabled(false);
    nothing->SetEnabled(true);
    engine::DestroyImmediate(idle);
    EXPECT_FALSE(log.Contains(engine::LogType::Error, "ID not exsist"));

    auto* loader = RectTransform::CreateNode("loader")->AddComponent<RenderTextureLoader>();
    loader->m_Renderer = cameraRoot;
    const int id = loader->LoadRenderer();
    Node* copy = UI3DRenderRoot::Instance()->GetRenderer(id);
    ASSERT_NE(nullptr, copy);
    // Hiding keeps the copy and its id and only makes it inactive, so enabling shows the same
    // object again.
    loader->SetEnabled(false);
    EXPECT_FALSE(copy->ActiveSelf());
    loader->SetEnabled(true);
    EXPECT_TRUE(copy->ActiveSelf());
    // Only the component is destroyed here, not its node, and that alone has to remove the copy.
    engine::DestroyImmediate(loader);
    EXPECT_FALSE(UI3DRenderRoot::Instance()->HasRenderer(id));
}

TEST_F(RenderTextureAidsTest, DisplayBoxWithAnUnknownLayerLogsAndLeavesTextureAndCamera) {
    Node* node = Node::Create("box");
    // The layer name and the camera must be in place before the box wakes, because activating the
    // node is what starts its set-up.
    node->SetActive(false);
    auto* box = node->AddComponent<DisplayBox>();
    box->layerName = "NoSuchLayer";
    box->renderCamera = Node::Create("camera", node)->AddComponent<Camera>();
    node->SetActive(true);
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[DisplayBox:Init] displaybox设置的layer不存在, layerName: NoSuchLayer"));
    // The layer is checked before anything is made, so a failed set-up leaves no texture to give
    // back and the camera's target stays as it was.
    EXPECT_EQ(nullptr, box->RenderTexture());
    EXPECT_EQ(nullptr, box->renderCamera->TargetTexture());
}

TEST_F(RenderTextureAidsTest, DisplayBoxReenabledMakesItsTextureOnceAndResetsRotationAndIdleEachTime) {
    Node* node = Node::Create("box");
    node->SetActive(false);
    auto* box = node->AddComponent<DisplayBox>();
    box->layerName = "UI3DObject";
    Node* cameraNode = Node::Create("camera", node);
    cameraNode->GetTransform().SetLocalPosition({0, 1, -5});
    box->renderCamera = cameraNode->AddComponent<Camera>();
    node->SetActive(true);
    engine::RenderTexture* texture = box->RenderTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(1, texture->DepthBits());
    EXPECT_EQ(texture, box->renderCamera->TargetTexture());

    Node* hero = Node::Create("hero");
    Node::Create("weapon", hero);
    hero->GetTransform().SetEulerAngles({0, 30, 0});
    auto* animator = hero->AddComponent<engine::Animator>();
    // The object becomes a child of the box at the given offset. The camera follows sideways only:
    // from (0, 1, -5) it goes to (2, 1, -5), keeping its own z although the offset has z 3.
    box->SetRenderObject(hero, {2, 0, 3});
    EXPECT_EQ(node, hero->Parent());
    EXPECT_EQ(glm::vec3(2, 0, 3), hero->GetTransform().LocalPosition());
    EXPECT_EQ(glm::vec3(2, 1, -5), cameraNode->GetTransform().LocalPosition());
    // The layer is set on children too; a child left on another layer would not be treated like
    // the rest of the object.
    EXPECT_EQ(9, hero->FindChild("weapon")->Layer());
    // Taken after the object was handed over, as this is the rotation that every enabling has to
    // bring back.
    const glm::quat start = hero->GetTransform().Rotation();

    const int taken = engine::RenderTexture::TemporaryInUseCount();
    // Each round spoils the rotation and the animation first, so the checks cannot pass on what
    // the round before left. The texture and the count must stay the same, which rules out a new
    // texture per enabling.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        hero->GetTransform().SetEulerAngles({0, 90, 0});
        animator->Play("run");
        box->SetEnabled(false);
        box->SetEnabled(true);
        EXPECT_EQ(texture, box->RenderTexture());
        EXPECT_EQ(taken, engine::RenderTexture::TemporaryInUseCount());
        // The four components are compared with a small tolerance, since going through the
        // parent's rotation can round them. A quaternion with all signs flipped is the same
        // rotation but would fail here.
        EXPECT_LT(
            glm::length(glm::vec4(start.x, start.y, start.z, start.w) -
                        glm::vec4(hero->GetTransform().Rotation().x, hero->GetTransform().Rotation().y,
                                  hero->GetTransform().Rotation().z, hero->GetTransform().Rotation().w)),
            1e-5f);
        EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
    }
    engine::DestroyImmediate(node);
    EXPECT_FALSE(texture->IsTemporaryInUse());
}

// Extends the fixture with what a screenshot needs from outside: two blur materials and a known
// resolution. The base SetUp runs first and the base TearDown last, so the additions live inside
// the base's lifetime.
class ScreenShotTest : public RenderTextureAidsTest {
  protected:
    void SetUp() override {
        RenderTextureAidsTest::SetUp();
        // The text of a material file is its shader name, which the test reads back from the
        // loaded material.
        folder.Write("resources/material/screen_shoot_mat_h.material", "QV/ScreenBlurH");
        folder.Write("resources/material/screen_shoot_mat_v.material", "QV/ScreenBlurV");
        // If this fails, the test body is skipped but TearDown still runs, so the global settings
        // are restored either way.
        ASSERT_TRUE(engine::Application::Configure(folder.Path(), folder.Path() / "data", {}));
        // Both sizes are odd, so halving has to round down: 1281 x 721 becomes 640 x 360.
        engine::Screen::SetResolution(1281, 721);
    }
    void TearDown() override {
        // Resolution and loaded resources are global, and would carry over into later tests if
        // left as they are.
        engine::Screen::SetResolution(1920, 1080);
        engine::Resources::UnloadAll();
        RenderTextureAidsTest::TearDown();
    }
    testsupport::TempFolder folder;
};

TEST_F(ScreenShotTest, ReadsTheScreenAtTheEndOfTheFrameAndAlternatesThePassesIntoAHalfSizeResult) {
    auto* shot = Node::Create("shot")->AddComponent<ScreenShot>();
    // The screen-sized texture and the two materials are ready only after a first frame.
    player.RunFrame(0.02);
    ASSERT_NE(nullptr, shot->texture);
    EXPECT_EQ(1281, shot->texture->Width());
    EXPECT_EQ(engine::TextureFormat::RGB24, shot->texture->Format());
    EXPECT_FALSE(shot->texture->MipChain());
    engine::Material* h = shot->screenProcessMaterials[0].Get();
    engine::Material* v = shot->screenProcessMaterials[1].Get();
    ASSERT_NE(nullptr, h);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ("QV/ScreenBlurH", h->ShaderName());

    // Clears earlier calls, so the count and the indexes below belong to this one request.
    engine::RenderLog::Clear();
    int called = 0;
    shot->TryScreenShot([&called] { ++called; });
    EXPECT_TRUE(engine::RenderLog::Calls().empty());  // waits for the end of the frame
    // After two frames the callback has still run once and the log still holds one set of calls,
    // so a request gives one shot and is not repeated.
    player.RunFrame(0.02);
    player.RunFrame(0.02);
    EXPECT_EQ(1, called);
    engine::RenderTexture* result = shot->screenShotTexture.Get();
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(640, result->Width());
    EXPECT_EQ(360, result->Height());

    const auto& calls = engine::RenderLog::Calls();
    // One screen read and six blits, that is three rounds of a horizontal and a vertical pass.
    ASSERT_EQ(7u, calls.size());
    EXPECT_EQ(engine::RenderCall::Kind::ScreenRead, calls[0].kind);
    EXPECT_EQ(nullptr, calls[0].target.Get());
    EXPECT_EQ((engine::Rect{0, 0, 1281, 721}), calls[0].rect);
    // The intermediate texture is not reachable from the component, so it is taken from the first
    // blit and the rest of the chain is checked against it.
    engine::BaseTexture* t = calls[1].target.Get();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(640, t->Width());
    struct BlitCase {
        engine::BaseTexture* source;
        engine::BaseTexture* target;
        engine::Material* material;
    };
    // The first pass also shrinks the screen texture to half size. After that the passes swap
    // between two textures, since a pass cannot read the one it writes. The even number of passes
    // matters: it ends in the result, while an odd one would end in the temporary that is given
    // back.
    const BlitCase blits[] = {{shot->texture.get(), t, h},
                              {t, result, v},
                              {result, t, h},
                              {t, result, v},
                              {result, t, h},
                              {t, result, v}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Index 0 is the screen read, so blit i is call i + 1.
        const engine::RenderCall& call = calls[i + 1];
        EXPECT_EQ(engine::RenderCall::Kind::Blit, call.kind);
        EXPECT_EQ(blits[i].source, call.source.Get());
        EXPECT_EQ(blits[i].target, call.target.Get());
        EXPECT_EQ(blits[i].material, call.material.Get());
    }
    EXPECT_FALSE(static_cast<engine::RenderTexture*>(t)->IsTemporaryInUse());

    // Without a callback, into a given result.
    engine::RenderTexture given(640, 360, 8);
    // A texture handed in here takes the place of the component's own result, so the last pass
    // must land in it.
    shot->InitRT(&given);
    engine::RenderLog::Clear();
    shot->TryScreenShot();
    player.RunFrame(0.02);
    ASSERT_EQ(7u, engine::RenderLog::Calls().size());
    EXPECT_EQ(&given, engine::RenderLog::Calls().back().target.Get());
    // The callback of the earlier request is not kept: a call without one leaves the count at 1.
    EXPECT_EQ(1, called);
}

}  // namespace
}  // namespace QV::NR
