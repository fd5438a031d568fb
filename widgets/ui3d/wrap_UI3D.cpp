// How scripts see the 3D content of pages: UI3DRenderRoot, UIEffect, the render-texture aids and DisplayBox
// (QV.NR) and ScreenShot (a global name). The camera record crosses as a table whose matrices are 16 numbers
// in column order; rectangles cross as {x, y, width, height}.
#include <functional>
#include <tuple>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "binding/ClassBinder.h"
#include "engine/anim/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "widgets/ui3d/DisplayBox.h"
#include "widgets/ui3d/RenderTextrueAid.h"
#include "widgets/ui3d/RenderTextureCapture.h"
#include "widgets/ui3d/RenderTextureLoader.h"
#include "widgets/ui3d/ScreenShot.h"
#include "widgets/ui3d/UI3DRenderRoot.h"
#include "widgets/ui3d/UIEffect.h"

namespace QV::NR {
namespace {

// The form in which VirtualCameraData reaches scripts. It is a snapshot, so changing it does not
// touch the root's own data.
struct CameraRecord {
    int RenderID = 0;
    std::vector<float> ViewMatrix;
    std::vector<float> ProjectionMatrix;
    float NearClipPlane = 0.0f;
    float FarClipPlane = 0.0f;
    float InvFar = 0.0f;
};
QV_DESCRIBE(CameraRecord, RenderID, ViewMatrix, ProjectionMatrix, NearClipPlane, FarClipPlane, InvFar)

std::vector<float> Numbers(const glm::mat4& m) {
    // The 16 floats lie one after another, column by column. A view matrix has its translation at
    // offsets 12 to 14, which are entries 13 to 15 in a script table counted from 1.
    const float* p = glm::value_ptr(m);
    return std::vector<float>(p, p + 16);
}

// The values are matched to the fields by position, so this order must follow CameraRecord.
// Swapping the two planes would still compile.
CameraRecord Record(const VirtualCameraData& d) {
    return {d.RenderID,      Numbers(d.ViewMatrix), Numbers(d.ProjectionMatrix),
            d.NearClipPlane, d.FarClipPlane,        d.InvFar};
}

// The last two numbers are a size, not a corner: {10, 20, 100, 50} reaches to (110, 70).
engine::Rect RectOf(const glm::vec4& r) {
    return {r.x, r.y, r.z, r.w};
}

}  // namespace

// The quoted names are what scripts use, so changing one breaks scripts even when the C++ member
// keeps its name. A property given just a reading function offers scripts no way to assign it.
void WrapUI3D(binding::LuaEnv& env) {
    using Root = UI3DRenderRoot;
    // Reading Instance from a script creates the root when there is none. Both camera properties
    // build a new record with two 16-number lists on each read, so a script that needs several
    // fields does better to keep one record than to read the property again.
    binding::ClassBinder<Root>(env, "QV.NR.UI3DRenderRoot")
        .StaticProperty("Instance", [] { return Root::Instance(); })
        .Property("Texture", [](const Root& r) { return r.Texture(); })
        .Property("m_Texture", [](const Root& r) { return r.m_Texture; })
        .Property("VirtualCameraData", [](const Root& r) { return Record(r.m_VirtualCameraData); })
        .Property("m_VirtualCameraData", [](const Root& r) { return Record(r.m_VirtualCameraData); })
        .Method("AddRenderer", &Root::AddRenderer)
        .Method("RemoveRenderer", &Root::RemoveRenderer)
        .Method("GetRenderer", &Root::GetRenderer);

    // Rectangles come in as four numbers and pass through RectOf before they reach the effect. The
    // rectTransform property hands out the node itself, and null when it has no rectangle
    // transform, so scripts can test it for presence.
    binding::ClassBinder<UIEffect>(env, "QV.NR.UIEffect")
        .Property(
            "canvasGroups", [](const UIEffect& e) { return e.canvasGroups; },
            [](UIEffect& e, std::vector<engine::Ref<engine::CanvasGroup>> groups) {
                // Assigning the field directly would leave the cached pointers marked as current,
                // and the fade would go on following the old groups.
                e.SetCanvasGroups(std::move(groups));
            })
        .Property("rendererAlphas", &UIEffect::rendererAlphas)
        .Property("updateRenderer", &UIEffect::updateRenderer)
        .Property("maskable", &UIEffect::maskable)
        .Property("renderers", &UIEffect::renderers)
        .Property("orderCache", &UIEffect::orderCache)
        .Property("rectTransform",
                  [](UIEffect& e) { return e.rectTransform() != nullptr ? e.GetNode() : nullptr; })
        .Method("CacheRenderers", &UIEffect::CacheRenderers)
        .Method("RunTimeCache", &UIEffect::RunTimeCache)
        .Method("Clear", &UIEffect::Clear)
        .Method("UpdateCanvasGroupParent", &UIEffect::UpdateCanvasGroupParent)
        .Method("UpdateAlpha", &UIEffect::UpdateAlpha)
        .Method("RecalculateClipping", &UIEffect::RecalculateClipping)
        .Method("Cull", [](UIEffect& e, glm::vec4 rect, bool valid) { e.Cull(RectOf(rect), valid); })
        .Method("SetClipRect",
                [](UIEffect& e, glm::vec4 rect, bool valid) { e.SetClipRect(RectOf(rect), valid); })
        .Method("SetClipSoftness", [](UIEffect& e, glm::vec2 softness) { e.SetClipSoftness(softness); });

    // The id is bound through a reading function, so scripts can see it but cannot replace it;
    // m_CameraRoot is bound as the member itself.
    binding::ClassBinder<RenderTextrueAid>(env, "QV.NR.RenderTextrueAid")
        .Property("m_CameraRoot", &RenderTextrueAid::m_CameraRoot)
        .Property("m_RenererID", [](const RenderTextrueAid& a) { return a.m_RenererID; })
        .Method("Load", &RenderTextrueAid::Load)
        .Method("GetSceneTarget", &RenderTextrueAid::GetSceneTarget)
        .Method("LoadRenderer", &RenderTextrueAid::LoadRenderer)
        .Method("GetRenderer", &RenderTextrueAid::GetRenderer);

    // CameraIndex belongs to the class, so a value set by one script is seen by the others. Create
    // and Release are likewise called on the class, while TargetTexture needs an instance.
    binding::ClassBinder<RenderTextureCapture>(env, "QV.NR.RenderTextureCapture")
        .StaticProperty(
            "CameraIndex", [] { return RenderTextureCapture::CameraIndex; },
            [](int index) { RenderTextureCapture::CameraIndex = index; })
        .StaticFunction("Create", &RenderTextureCapture::Create)
        .StaticFunction("Release", &RenderTextureCapture::Release)
        .Property("TargetTexture", &RenderTextureCapture::TargetTexture);

    // As with RenderTextrueAid, the id is for reading only.
    binding::ClassBinder<RenderTextureLoader>(env, "QV.NR.RenderTextureLoader")
        .Property("m_Renderer", &RenderTextureLoader::m_Renderer)
        .Property("m_RawImages", &RenderTextureLoader::m_RawImages)
        .Property("m_RenererID", [](const RenderTextureLoader& l) { return l.m_RenererID; })
        .Method("LoadRenderer", &RenderTextureLoader::LoadRenderer)
        .Method("GetRenderer", &RenderTextureLoader::GetRenderer);

    binding::ClassBinder<DisplayBox>(env, "QV.NR.DisplayBox")
        .Property("rawImage", &DisplayBox::rawImage)
        .Property("renderObject", &DisplayBox::renderObject)
        .Property("RenderTexture", &DisplayBox::RenderTexture)
        .Method("Init", &DisplayBox::Init)
        .Method("Reset", &DisplayBox::Reset)
        .Method("SetRenderObject", &DisplayBox::SetRenderObject);

    // A script that wants its own target calls InitRT before TryScreenShot. Otherwise it can read
    // the texture made by the first capture from screenShotTexture, at the latest when the
    // callback runs.
    binding::ClassBinder<ScreenShot>(env, "ScreenShot")
        .Method("InitRT", &ScreenShot::InitRT)
        .Method("TryScreenShot",
                [](ScreenShot& s, std::function<void()> callback) { s.TryScreenShot(std::move(callback)); })
        .Property("screenShotTexture", &ScreenShot::screenShotTexture);
}

}  // namespace QV::NR
