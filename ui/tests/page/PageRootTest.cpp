/*
 * Drives PageRoot through its public calls and checks the node tree, cameras and effects that
 * result. The plain tests each declare a local engine::Player first and then reach the page root
 * through PageRoot::Instance(), which builds it on first use; the pointer tests run on the UiWorld
 * fixture and step frames instead. Screen resolution, layer names and the current World are
 * reached through static calls, so a test that changes the resolution or a layer name for its own
 * case puts it back at its end. Later steps within a test often depend on state left by earlier
 * ones, so their order matters.
 */
#include "ui/page/PageRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/render/CameraData.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/events/EventSystem.h"
#include "ui/page/PointerEffectAid.h"
#include "ui/tests/page/UiWorld.h"

namespace QV::NR {
namespace {

// Lists direct children only, in sibling order, so comparing the result with a literal list checks
// order and count as well as names. The node is read without a null check, so it must exist.
std::vector<std::string> ChildNames(const engine::Node* node) {
    std::vector<std::string> names;
    for (const engine::Node* child : node->Children()) names.push_back(child->Name());
    return names;
}

TEST(PageRootTest, MadeOnFirstUseAsAPersistentObjectWithAScreenSizedRoot) {
    engine::Player player;
    engine::Screen::SetResolution(1280, 720);
    PageRoot* pageRoot = PageRoot::Instance();
    ASSERT_NE(nullptr, pageRoot);
    EXPECT_EQ(pageRoot, PageRoot::Instance());
    EXPECT_EQ("PageRoot", pageRoot->GetNode()->Name());
    EXPECT_TRUE(pageRoot->GetNode()->SurvivesSceneLoads());
    ASSERT_NE(nullptr, pageRoot->root);
    EXPECT_EQ(glm::vec2(1280.0f, 720.0f), pageRoot->root->GetRect().Size());
    // Back to 1920 x 1080, the size behind the 1.5 scale factor expected in the next test.
    engine::Screen::SetResolution(1920, 1080);
}

TEST(PageRootTest, BuildsTheCameraLayersAndShrinkRootAsLaidDown) {
    engine::Player player;
    PageRoot* r = PageRoot::Instance();
    engine::Node* node = r->GetNode();
    EXPECT_EQ(engine::LayerMask::NameToLayer("UI"), node->Layer());
    // ShrinkRoot is absent from this list because it has no parent; it is checked through
    // r->shrinkRoot below.
    EXPECT_EQ((std::vector<std::string>{"PageCamera", "HUDRoot", "NormalRoot", "PopupRoot", "FixedRoot",
                                        "PointerEffectRoot"}),
              ChildNames(node));
    EXPECT_EQ((std::vector<std::string>{"HeroBar", "SkillHUD", "TextLayer", "HeroSelector"}),
              ChildNames(r->hudRoot.Get()));
    EXPECT_EQ("TextLayer", r->GetHUDLayer(2)->Name());
    // Layer indices start at zero and there are four layers, so 4 is the first index past the end
    // and must give null.
    EXPECT_EQ(nullptr, r->GetHUDLayer(4));
    auto* rootCanvas = node->GetComponent<engine::Canvas>();
    EXPECT_EQ(engine::RenderMode::ScreenSpaceCamera, rootCanvas->GetRenderMode());
    EXPECT_EQ(r->uiCamera.Get(), rootCanvas->WorldCamera());
    EXPECT_NE(nullptr, node->GetComponent<engine::GraphicRaycaster>());

    // One row per layer. The sorting orders must keep rising from HUD to pointer effects, since a
    // canvas with a higher order is drawn over a lower one; HUDRoot at -1 therefore stays behind
    // the normal pages at 0.
    struct LayerCase {
        engine::Node* layer;
        const char* name;
        int order;
        bool hasParent;
    };
    const LayerCase layers[] = {
        {r->hudRoot.Get(), "HUDRoot", -1, true},
        {r->normalRoot.Get(), "NormalRoot", 0, true},
        {r->shrinkRoot.Get(), "ShrinkRoot", 1000, false},
        {r->popupRoot.Get(), "PopupRoot", 2000, true},
        {r->fixedRoot.Get(), "FixedRoot", 4000, true},
        {r->pointEffectRoot.Get(), "PointerEffectRoot", 6000, true},
    };
    for (const LayerCase& c : layers) {
        SCOPED_TRACE(c.name);
        // An assertion that stops the test here, because the following checks read through the
        // pointer.
        ASSERT_NE(nullptr, c.layer);
        EXPECT_EQ(c.name, c.layer->Name());
        EXPECT_EQ(c.hasParent, c.layer->Parent() != nullptr);
        auto* canvas = c.layer->GetComponent<engine::Canvas>();
        ASSERT_NE(nullptr, canvas);
        EXPECT_TRUE(canvas->OverrideSorting());
        EXPECT_EQ(c.order, canvas->SortingOrder());
        EXPECT_NE(nullptr, c.layer->GetComponent<engine::GraphicRaycaster>());
        EXPECT_EQ(engine::LayerMask::NameToLayer("UI"), c.layer->Layer());
        if (!c.hasParent) continue;  // a root canvas: its rectangle is the screen's
        // Anchors from 0 to 1 on both axes stretch the layer with its parent, whatever the
        // resolution.
        EXPECT_EQ(glm::vec2(0.0f), engine::RectTransform::Of(c.layer)->AnchorMin());
        EXPECT_EQ(glm::vec2(1.0f), engine::RectTransform::Of(c.layer)->AnchorMax());
    }
    // Having no parent, ShrinkRoot isn't carried along by the persistent page root and has to
    // survive scene loads by itself.
    EXPECT_TRUE(r->shrinkRoot->SurvivesSceneLoads());
    // Reference 1280 x 720 on 1920 x 1080: 1.5 by width and by height alike.
    EXPECT_NEAR(1.5f, r->shrinkRoot->GetComponent<engine::Canvas>()->ScaleFactor(), 1e-5f);
    // 1920 pixels divided by the scale factor 1.5 give 1280 canvas units.
    EXPECT_NEAR(1280.0f, engine::RectTransform::Of(r->shrinkRoot.Get())->GetRect().width, 1e-2f);

    engine::Camera* cam = r->uiCamera.Get();
    ASSERT_NE(nullptr, cam);
    EXPECT_EQ("UICamera", cam->GetNode()->Tag());
    EXPECT_EQ(engine::CameraClearFlags::SolidColor, cam->ClearFlags());
    EXPECT_EQ(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), cam->BackgroundColor());
    EXPECT_TRUE(cam->Orthographic());
    // Orthographic size is half the visible height, so 360 covers the 720 units of the reference
    // height.
    EXPECT_EQ(360.0f, cam->OrthographicSize());
    // 32 is 1 << 5, so the camera draws just the layer with index 5.
    EXPECT_EQ(32, cam->CullingMask());
    EXPECT_FLOAT_EQ(0.1f, cam->NearClipPlane());
    EXPECT_EQ(2000.0f, cam->FarClipPlane());
    // At z = -1000 with a far plane of 2000, the plane z = 0 lies midway through the depth range,
    // leaving room for content in front of it and behind it.
    EXPECT_EQ(glm::vec3(0.0f, 0.0f, -1000.0f), cam->GetTransform().LocalPosition());
    EXPECT_NE(nullptr, cam->GetNode()->GetComponent<engine::AudioListener>());
    auto* data = cam->GetNode()->GetComponent<engine::CameraRenderData>();
    EXPECT_EQ(0, data->volumeLayerMask);
    EXPECT_EQ(engine::CameraRenderType::Overlay, data->renderType);
    EXPECT_EQ(2, data->rendererIndex);
}

TEST(PageRootTest, AFoundRootKeepsItsChildrenAndADestroyedOneIsBuiltAfresh) {
    engine::Player player;
    PageRoot* first = PageRoot::Instance();
    // By instance id: a freed object's memory may well hold the next one.
    const int64_t camera = first->uiCamera.Get()->InstanceId();
    // Destroying the node must also end its role as the instance: the next Instance() call has to
    // build a new root rather than return the dead one.
    engine::World::Current().DestroyImmediate(first->GetNode());
    PageRoot* second = PageRoot::Instance();
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, second->uiCamera.Get());
    EXPECT_NE(camera, second->uiCamera.Get()->InstanceId());

    // A root component placed by content: the next read takes it and reuses its children by name.
    engine::World::Current().DestroyImmediate(second->GetNode());
    engine::Node* authored = engine::RectTransform::CreateNode("AuthoredRoot");
    // An empty HUDRoot made before the component is added. It tells reuse from rebuilding: the
    // pointer must match afterwards, no second HUDRoot may appear, and the four HUD layers must
    // still be filled in beneath it.
    engine::Node* hud = engine::RectTransform::CreateNode("HUDRoot", authored);
    authored->AddComponent<PageRoot>();
    PageRoot* found = PageRoot::Instance();
    EXPECT_EQ(authored, found->GetNode());
    EXPECT_EQ(hud, found->hudRoot.Get());
    int cameras = 0, huds = 0;
    for (const engine::Node* child : authored->Children()) {
        // Each comparison adds 1 when true, so the totals reveal duplicates that a search for the
        // first match would miss.
        cameras += child->Name() == "PageCamera";
        huds += child->Name() == "HUDRoot";
    }
    EXPECT_EQ(1, cameras);
    EXPECT_EQ(1, huds);
    EXPECT_EQ(4u, hud->Children().size());
}

TEST(PageRootTest, TakesTheSceneEventSystemWhenBuiltAndNoneWithoutOne) {
    engine::Player player;
    EXPECT_EQ(nullptr, PageRoot::Instance()->eventSystem.Get());

    // The event system is picked up while the root is built, so the old root has to go before the
    // new node is added; the next Instance() call then builds again and finds it.
    engine::World::Current().DestroyImmediate(PageRoot::Instance()->GetNode());
    engine::Node* events = engine::World::Current().CreateNode("EventSystem", nullptr);
    events->AddComponent<engine::EventSystem>();
    EXPECT_EQ(events, PageRoot::Instance()->eventSystem.Get());
}

TEST(PageRootTest, CameraStackAndSceneCameraNarrowing) {
    engine::Player player;
    engine::LayerMask::SetLayerName(9, "UI3DObject");
    PageRoot* r = PageRoot::Instance();
    auto* uiData = r->uiCamera->GetNode()->GetComponent<engine::CameraRenderData>();
    // Without a main camera only the type and the index change; as base nothing changes at all.
    uiData->rendererIndex = 0;
    r->SetUICameraAsOverlay();
    EXPECT_EQ(2, uiData->rendererIndex);
    r->SetUICameraAsBase();
    EXPECT_EQ(engine::CameraRenderType::Overlay, uiData->renderType);
    // With null passed and no main camera in the scene, the conversions return zeros instead of
    // failing.
    EXPECT_EQ(glm::vec3(0.0f), r->WorldToScreen({1.0f, 2.0f, 3.0f}, nullptr));
    EXPECT_EQ(glm::vec3(0.0f), r->WorldToHUD({1.0f, 2.0f, 3.0f}, nullptr));
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f}), r->GetScreenToWorld(1.0f, 2.0f, 3.0f, nullptr));

    engine::Node* mainNode = engine::Node::Create("Main");
    mainNode->SetTag("MainCamera");
    auto* main = mainNode->AddComponent<engine::Camera>();
    main->SetCullingMask(0x7);
    auto* mainData = mainNode->AddComponent<engine::CameraRenderData>();
    // An unrelated camera goes into the stack first, to show that adding and removing the UI
    // camera leaves other entries and their order alone.
    auto* other = engine::Node::Create("Other")->AddComponent<engine::Camera>();
    mainData->CameraStack().push_back(other);
    r->SetUICameraAsOverlay();
    // The repeated call must not stack the UI camera twice: the size stays at 2.
    r->SetUICameraAsOverlay();
    ASSERT_EQ(2u, mainData->CameraStack().size());
    EXPECT_EQ(other, mainData->CameraStack()[0].Get());
    EXPECT_EQ(r->uiCamera.Get(), mainData->CameraStack()[1].Get());
    r->SetUICameraAsBase();
    EXPECT_EQ(1u, mainData->CameraStack().size());
    EXPECT_EQ(engine::CameraRenderType::Base, uiData->renderType);

    mainData->requiresDepthTexture = true;
    r->HideSceneCamera();
    // Hiding leaves the camera on and narrows its mask to layer 9, UI3DObject, that is 512.
    EXPECT_EQ(1 << 9, main->CullingMask());
    EXPECT_EQ(0, mainData->volumeLayerMask);
    // A mask changed while hidden. If the second hide saved again, 0x40 would replace the stored
    // 0x7 and the original view would be lost.
    main->SetCullingMask(0x40);
    r->HideSceneCamera();  // the first saved state stays
    EXPECT_EQ(0x7, r->SceneCameraCull());
    EXPECT_TRUE(r->RequiresDepthTexture());
    // Cleared by hand so that the true value after ShowSceneCamera() can only come from the saved
    // state.
    mainData->requiresDepthTexture = false;
    r->ShowSceneCamera();
    EXPECT_EQ(0x7, main->CullingMask());
    EXPECT_EQ(engine::LayerMask::GetMask("Default"), mainData->volumeLayerMask);
    EXPECT_TRUE(mainData->requiresDepthTexture);
    main->SetCullingMask(0x3);
    r->ShowSceneCamera();  // nothing saved any more
    EXPECT_EQ(0x3, main->CullingMask());
    r->HideSceneCamera();
    // Reset drops the saved state without restoring it. The hide before it stored 0x3 and set 1 <<
    // 9, so the show after it finds nothing to put back and the mask stays at 1 << 9.
    r->ResetSceneCamera();
    r->ShowSceneCamera();
    EXPECT_EQ(1 << 9, main->CullingMask());
    EXPECT_EQ(nullptr, r->SceneCamera());
}

TEST(PageRootTest, WithoutTheUi3dLayerHidingTheSceneShowsNothingAndWarns) {
    engine::Player player;
    // With no layer of that name, the narrowed mask has no bit to set and becomes 0.
    engine::LayerMask::SetLayerName(9, "");
    PageRoot* r = PageRoot::Instance();
    engine::Node* mainNode = engine::Node::Create("Main");
    mainNode->SetTag("MainCamera");
    auto* main = mainNode->AddComponent<engine::Camera>();
    r->HideSceneCamera();
    EXPECT_EQ(0, main->CullingMask());
    r->ShowSceneCamera();
    // -1 has every bit set: the new camera's untouched mask, which hiding saved and showing
    // restored.
    EXPECT_EQ(-1, main->CullingMask());
    engine::LayerMask::SetLayerName(9, "UI3DObject");
}

TEST(PageRootTest, AnchorPageKeepsTheTemplateLayoutInEveryLayer) {
    engine::Player player;
    PageRoot* r = PageRoot::Instance();
    engine::Node* holder = engine::Node::Create("Holder");
    // The scale of 3 makes the page's world scale 1.5 while its local scale is 0.5. A move that
    // preserved world values would rewrite the local ones, and the checks below would catch it.
    holder->GetTransform().SetLocalScale(glm::vec3(3.0f));
    struct Case {
        int type;
        engine::Node* expectedParent;
    };
    const Case cases[] = {{0, r->normalRoot.Get()},
                          {1, r->fixedRoot.Get()},
                          {2, r->popupRoot.Get()},
                          {3, r->shrinkRoot.Get()},
                          {4, holder},
                          {-1, holder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        engine::Node* page = engine::RectTransform::CreateNode("Page", holder);
        auto* rect = engine::RectTransform::Of(page);
        rect->SetAnchoredPosition({12.0f, 34.0f});
        rect->SetSizeDelta({300.0f, 200.0f});
        page->GetTransform().SetLocalScale({0.5f, 0.5f, 1.0f});
        r->AnchorPage(page, c.type);
        EXPECT_EQ(c.expectedParent, page->Parent());
        EXPECT_EQ(glm::vec2(12.0f, 34.0f), rect->AnchoredPosition());
        EXPECT_EQ(glm::vec2(300.0f, 200.0f), rect->SizeDelta());
        EXPECT_EQ(glm::vec3(0.5f, 0.5f, 1.0f), page->GetTransform().LocalScale());
    }
    // A null page must be tolerated; the call only has to return.
    r->AnchorPage(nullptr, 0);
}

class PointerEffectTest : public test::UiWorld {};

TEST_F(PointerEffectTest, PressesShowBurstsUpToTenAndOnlyAFinishedHeadGoesBack) {
    PageRoot* r = PageRoot::Instance();
    engine::Input::PressNextFrame({960.0f, 540.0f});
    Frame();
    EXPECT_EQ(nullptr, r->pointerEffectAid.Get());  // not attached until the scripts ask
    r->InitPointerEffect();
    PointerEffectAid* aid = r->pointerEffectAid.Get();
    ASSERT_NE(nullptr, aid);
    // The screen's centre is the rectangle's centre, seen through the page camera.
    engine::Input::PressNextFrame({960.0f + 30.0f, 540.0f + 20.0f});
    Frame();
    ASSERT_EQ(1u, aid->playingList.size());
    engine::ParticleSystem* first = aid->playingList.front().Get();
    EXPECT_EQ(aid->GetNode(), first->GetNode()->Parent());
    const glm::vec3 at = first->GetTransform().LocalPosition();
    EXPECT_NEAR(30.0f, at.x, 0.5f);
    EXPECT_NEAR(20.0f, at.y, 0.5f);
    // One burst is already playing, so twelve more requests would make 13; the list stops at 10.
    // No frame runs in between, so none can be returned meanwhile.
    for (int i = 0; i < 12; ++i) aid->CreateClickEffect({0.0f, 0.0f});
    EXPECT_EQ(10u, aid->playingList.size());
    // The head plays longer than the rest: none goes back until it ends.
    first->Play(true);
    // Starts at 1 to leave the head playing. The stopped entries behind it must wait, so the list
    // still holds 10 after the next frame and empties only once the head has ended.
    for (size_t i = 1; i < aid->playingList.size(); ++i) aid->playingList[i]->Stop(true);
    Frame(0.1);
    EXPECT_EQ(10u, aid->playingList.size());
    EXPECT_TRUE(FramesUntil([&] { return aid->playingList.empty(); }));
}

TEST_F(PointerEffectTest, LongPressPlaysItsStateFromTheStartAtTheDurationsSpeed) {
    PageRoot* r = PageRoot::Instance();
    r->SetLongPressEffectActive(true, 0.25f);  // no aid yet: nothing
    r->InitPointerEffect();
    PointerEffectAid* aid = r->pointerEffectAid.Get();
    r->SetLongPressEffectActive(true, 0.25f);
    engine::Animator* animator = aid->m_LongPressEffect.Get();
    ASSERT_NE(nullptr, animator);
    // Speed is the inverse of the duration: 1 / 0.25 = 4. No frame is stepped between call and
    // check, so the state must already be in force when the call returns.
    EXPECT_FLOAT_EQ(4.0f, animator->speed);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("common_longpress"));
    EXPECT_EQ(0.0f, animator->GetCurrentAnimatorStateInfo(0).normalizedTime);
    r->SetLongPressEffectActive(false);
    EXPECT_EQ(1.0f, animator->speed);
    // Switching off resets the speed and leaves the state at its end, where normalized time is 1,
    // not at its start.
    EXPECT_EQ(1.0f, animator->GetCurrentAnimatorStateInfo(0).normalizedTime);
    r->SetLongPressEffectActive(true);
    EXPECT_EQ(animator, aid->m_LongPressEffect.Get());  // one instance, reused
    EXPECT_FLOAT_EQ(1.0f, animator->speed);
}

}  // namespace
}  // namespace QV::NR
