/*
 * Keeps one node alive across scene loads, hangs copies of templates under it and decides whose
 * camera supplies the published view. AddRenderer makes the newest copy's camera current, and
 * ResetVirtualCameraData chooses again when that camera is leaving or has died. Each late step
 * moves the root onto the main camera before it reads the matrices, so the published view includes
 * this frame's movement. m_Renderers, leaving_ and currentOwner_ have to stay in step, because the
 * fallback choice reads the first two and sets the third.
 */
#include "widgets/ui3d/UI3DRenderRoot.h"

#include <cmath>
#include <vector>

#include "engine/content/TemplateAssets.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "frame/log/QVLog.h"

namespace QV::NR {

namespace {
engine::Ref<UI3DRenderRoot>& CurrentRoot() {
    static engine::Ref<UI3DRenderRoot> root;
    return root;
}

// Climbs from the node through its parents, so a node counts as within itself. A null node or a
// null subtree gives false.
bool Within(const engine::Node* node, const engine::Node* subtree) {
    for (const engine::Node* n = node; n != nullptr; n = n->Parent())
        if (n == subtree) return true;
    return false;
}
}  // namespace

UI3DRenderRoot* UI3DRenderRoot::Instance() {
    engine::Ref<UI3DRenderRoot>& current = CurrentRoot();
    if (current) return current.Get();
    engine::Node* node = engine::Node::Create(std::string(kObjectName));
    node->SetSurvivesSceneLoads(true);
    current = node->AddComponent<UI3DRenderRoot>();
    return current.Get();
}

UI3DRenderRoot* UI3DRenderRoot::Existing() {
    return CurrentRoot().Get();
}

void UI3DRenderRoot::OnCreate() {
    m_Layer = engine::LayerMask::NameToLayer(kLayerName);
    if (m_Layer >= 0) GetNode()->SetLayer(m_Layer);
    m_Renderers.clear();
    m_Texture = engine::RenderTexture::GetTemporary(kTextureWidth, kTextureHeight, kTextureDepth,
                                                    engine::RenderTextureFormat::ARGB32);
    // The root's own camera is the fallback when no copy has one, so it must exist before
    // ResetVirtualCameraData looks for cameras. It can stay disabled because its matrices are read
    // either way.
    GetNode()->AddComponent<engine::Camera>()->SetEnabled(false);
    ResetVirtualCameraData();
}

void UI3DRenderRoot::ResetVirtualCameraData() {
    // Enabled or not, on the root and its active descendants depth first, the root's own first: the last.
    // Removed copies linger until the end of the frame; their cameras no longer count.
    std::erase_if(leaving_, [](const engine::Ref<engine::Node>& n) { return !n; });
    engine::Camera* last = nullptr;
    for (engine::Camera* camera : GetNode()->GetComponentsInChildren<engine::Camera>(false)) {
        bool gone = false;
        for (const auto& n : leaving_) gone = gone || Within(camera->GetNode(), n.Get());
        if (!gone) last = camera;
    }
    m_CurrentCam = last;
    currentOwner_ = 0;
    // With no camera left, m_VirtualCameraData keeps the values it last had.
    if (last == nullptr) return;
    m_VirtualCameraData.RenderID = static_cast<int32_t>(last->GetNode()->InstanceId());
    // If copy 40 carries its camera on child 43, RenderID is 43 here while currentOwner_ is 40;
    // AddRenderer would have set both to 40.
    for (const auto& [id, copy] : m_Renderers)
        if (copy && Within(last->GetNode(), copy.Get())) currentOwner_ = id;
}

int UI3DRenderRoot::AddRenderer(engine::Object* templ) {
    engine::Node* copy = engine::TemplateAssets::Instantiate(templ, GetNode(), false);
    if (copy == nullptr) {
        QVLog::Error("[UI3DRenderRoot:AddRenderer] no template to copy");
        return 0;
    }
    copy->SetSurvivesSceneLoads(true);
    const int id = static_cast<int>(copy->InstanceId());
    m_Renderers[id] = copy;
    // A copy without a camera leaves the current camera and its ids as they were.
    if (engine::Camera* camera = copy->GetComponentInChildren<engine::Camera>(false)) {
        if (camera->Enabled()) camera->SetEnabled(false);
        m_CurrentCam = camera;
        m_VirtualCameraData.RenderID = id;
        currentOwner_ = id;
    }
    return id;
}

engine::Node* UI3DRenderRoot::GetRenderer(int id) {
    const auto it = m_Renderers.find(id);
    if (it == m_Renderers.end()) {
        QVLog::Error("ID not exsist");
        return nullptr;
    }
    // A known id can still give null, when its copy was destroyed without RemoveRenderer.
    return it->second.Get();
}

void UI3DRenderRoot::RemoveRenderer(int id) {
    if (m_Renderers.find(id) == m_Renderers.end()) {
        GetRenderer(id);  // logs
        return;
    }
    engine::Node* copy = m_Renderers[id].Get();
    // The entry goes before the reset below, so that ResetVirtualCameraData cannot name this copy
    // as the owner again.
    m_Renderers.erase(id);
    if (copy != nullptr) {
        engine::World::Current().Destroy(copy);
        leaving_.emplace_back(copy);
    }
    // Also when the copy carried the current camera while RenderID names a deeper object: the camera is
    // going with it, so it must not stay published.
    if (id == m_VirtualCameraData.RenderID || id == currentOwner_) ResetVirtualCameraData();
}

void UI3DRenderRoot::OnLateStep() {
    engine::Camera* main = engine::Camera::Main();
    if (main == nullptr) return;
    engine::Transform& own = GetTransform();
    own.SetPosition(main->GetTransform().Position());
    own.SetRotation(main->GetTransform().Rotation());
    if (!m_CurrentCam) ResetVirtualCameraData();  // its object died without RemoveRenderer
    const engine::Camera* camera = m_CurrentCam.Get();
    if (camera == nullptr) return;
    VirtualCameraData& data = m_VirtualCameraData;
    data.ViewMatrix = camera->WorldToCameraMatrix();
    data.ProjectionMatrix = camera->ProjectionMatrix();
    data.NearClipPlane = camera->NearClipPlane();
    data.FarClipPlane = camera->FarClipPlane();
    // A far plane of 1000 gives 0.001; one within 1e-6 of zero gives 0 instead of a huge or
    // infinite quotient.
    data.InvFar = std::fabs(data.FarClipPlane) < 1e-6f ? 0.0f : 1.0f / data.FarClipPlane;
}

void UI3DRenderRoot::OnDestroy() {
    engine::RenderTexture::ReleaseTemporary(m_Texture);
    m_Texture = nullptr;
    // Cleared only while it names this root, so destroying a second instance leaves the live one
    // reachable.
    if (CurrentRoot().Get() == this) CurrentRoot().Reset();
}

}  // namespace QV::NR
