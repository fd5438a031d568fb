// Scripts drive the shared render node, the effects, the render-texture aids, the display box and the
// screenshot through a real interpreter, frame by frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/anim/Animator.h"
#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Material.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "frame/tests/RunScript.h"
#include "widgets/ui3d/DisplayBox.h"
#include "widgets/ui3d/RenderTextrueAid.h"
#include "widgets/ui3d/RenderTextureCapture.h"
#include "widgets/ui3d/RenderTextureLoader.h"
#include "widgets/ui3d/ScreenShot.h"
#include "widgets/ui3d/UIEffect.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

using engine::Node;
using engine::RectTransform;

// Each test gets its own player, log capture and interpreter. The interpreter is declared last, so
// it is destroyed first, while the player that its "frame" function reaches through this still
// exists.
class UI3DBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
        engine::LayerMask::SetLayerName(9, "UI3DObject");
        // This counter is static and would carry over from an earlier test. The script below
        // expects exactly 1 after one aid has loaded its renderer, so it has to start from 0.
        NR::RenderTextureCapture::CameraIndex = 0;
        RegisterWidgetsScriptClasses(env);
        // Lets a script advance time itself: frame(n) runs n frames of 0.02 seconds, so frame(2)
        // covers 0.04 seconds.
        env.Global().Set("frame", std::function<void(int)>([this](int n) {
                             for (int i = 0; i < n; ++i) player.RunFrame(0.02);
                         }));
        Node* model = Node::Create("model");
        // The far plane of 40 is read back by the first test, both directly and as its inverse, 1
        // / 40 = 0.025.
        Node::Create("cam", model)->AddComponent<engine::Camera>()->SetFarClipPlane(40.0f);
        env.Global().Set("model", model);
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    void Run(const std::string& chunk) { RunScript(env, chunk); }
    engine::Player player;
    engine::LogCapture log;
    binding::LuaEnv env;
};

// The camera record is read only after frame(1), because it is the frame that has to fill it with
// the new renderer's id and planes. The root is then asked for an id that was just removed, which
// must give nil.
TEST_F(UI3DBindingTest, ScriptsReadTheRenderRootAndItsRecord) {
    Node* main = Node::Create("main");
    main->SetTag("MainCamera");
    main->AddComponent<engine::Camera>();
    Run(R"(
        local root = QV.NR.UI3DRenderRoot.Instance
        assert(root == QV.NR.UI3DRenderRoot.Instance)
        assert(root.Texture ~= nil and root.m_Texture == root.Texture)
        local id = root:AddRenderer(model)
        assert(id ~= 0 and root:GetRenderer(id) ~= nil)
        frame(1)
        local data = root.VirtualCameraData
        assert(data.RenderID == id, data.RenderID)
        assert(math.abs(data.FarClipPlane - 40) < 1e-6 and math.abs(data.InvFar - 0.025) < 1e-6)
        assert(#data.ViewMatrix == 16 and #root.m_VirtualCameraData.ProjectionMatrix == 16)
        root:RemoveRenderer(id)
        assert(root:GetRenderer(id) == nil)
    )");
    // The lookup of the removed id is meant to leave this error as well as return nil. The text
    // has to match the logged message letter for letter, spelling included.
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "ID not exsist"));
}

// One script goes through all the widgets in turn, and its asserts build on the state left by
// earlier lines. For example, the effect holds one canvas group after UpdateCanvasGroupParent and
// none after Clear.
TEST_F(UI3DBindingTest, ScriptsDriveEffectsAidsBoxesAndScreenshots) {
    Node* fx = RectTransform::CreateNode("fx");
    // The group is half transparent while the script expects a recorded alpha of 1 for the
    // material. That tells the material's own alpha apart from the faded one: a record taken from
    // the faded colour would read 0.5.
    fx->AddComponent<engine::CanvasGroup>()->alpha = 0.5f;
    engine::Material shared("fx");
    auto* renderer = fx->AddComponent<engine::Renderer>();
    renderer->SetSharedMaterial(&shared);
    renderer->SetSortingOrder(3);
    env.Global().Set("effect", fx->AddComponent<NR::UIEffect>());

    Node* page = RectTransform::CreateNode("page");
    page->AddComponent<engine::RawImage>();
    auto* aid = page->AddComponent<NR::RenderTextrueAid>();
    env.Global().Set("aid", aid);
    auto* loader = RectTransform::CreateNode("loader")->AddComponent<NR::RenderTextureLoader>();
    env.Global().Set("loader", loader);

    Node* boxNode = Node::Create("box");
    // The box is added while its node is off, and the node is switched on only once the component
    // and its global are in place. Adding and activating are thus two separate steps.
    boxNode->SetActive(false);
    env.Global().Set("box", boxNode->AddComponent<NR::DisplayBox>());
    boxNode->SetActive(true);
    Node* hero = Node::Create("hero");
    hero->AddComponent<engine::Animator>();
    env.Global().Set("hero", hero);
    env.Global().Set("shot", Node::Create("shot")->AddComponent<ScreenShot>());
    // The callback is counted instead of merely noted, so two frames after one request must still
    // give exactly one call. The check of CameraIndex comes before the loader runs, so the value 1
    // belongs to the aid's copy alone.
    Run(R"(
        effect.updateRenderer = true
        effect:RunTimeCache()
        assert(#effect.renderers == 1)
        effect:UpdateCanvasGroupParent()
        assert(#effect.canvasGroups == 1)
        effect:UpdateAlpha()
        local alphas = 0
        for material, alpha in pairs(effect.rendererAlphas) do alphas = alphas + 1; assert(alpha == 1) end
        assert(alphas == 1)
        effect.maskable = false
        effect:SetClipRect({0, 0, 10, 10}, true)
        effect:SetClipSoftness({1, 1})
        effect:Cull({0, 0, 10, 10}, false)
        effect:RecalculateClipping()
        assert(effect.rectTransform ~= nil)
        effect:Clear()
        assert(#effect.canvasGroups == 0)

        aid.m_CameraRoot = model
        aid:Load()
        local target = aid:GetSceneTarget()
        assert(target ~= nil)
        local copy = aid:LoadRenderer()
        assert(copy ~= 0 and aid.m_RenererID == copy and aid:GetRenderer() ~= nil)
        assert(QV.NR.RenderTextureCapture.CameraIndex == 1)

        loader.m_Renderer = model
        local id = loader:LoadRenderer()
        assert(loader.m_RenererID == id and loader:GetRenderer() ~= nil)

        box:SetRenderObject(hero, {1, 0, 2})
        assert(box.renderObject == hero and box.RenderTexture ~= nil)
        box:Init()
        box:Reset()

        local called = 0
        shot:TryScreenShot(function() called = called + 1 end)
        frame(2)
        assert(called == 1 and shot.screenShotTexture ~= nil)
    )");
    EXPECT_EQ(1.0f, renderer->GetMaterial()->Color().a);  // cleared: its groups are forgotten
    // The offset passed to SetRenderObject becomes the hero's local position, and it must still be
    // there after the later Init and Reset.
    EXPECT_EQ(glm::vec3(1, 0, 2), hero->GetTransform().LocalPosition());
}

}  // namespace
}  // namespace QV::test
