/*
 * Feeds a raw image from one of two sources, a capture camera of its own or a copy on the shared
 * render node. Load copies the camera root and keeps the capture in m_RTC, which OnEnable and
 * OnDisable switch; LoadRenderer keeps only an id, where 0 means no copy. OnDestroy gives up both.
 */
#include "widgets/ui3d/RenderTextrueAid.h"

#include "engine/content/TemplateAssets.h"
#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Graphic.h"
#include "frame/log/QVLog.h"
#include "widgets/ui3d/RenderTextureCapture.h"
#include "widgets/ui3d/UI3DRenderRoot.h"

namespace QV::NR {

void RenderTextrueAid::OnCreate() {
    m_Raw = GetNode()->GetComponent<engine::RawImage>();
}

void RenderTextrueAid::Load() {
    // A second Load would otherwise leave the first capture running with its texture taken.
    if (RenderTextureCapture* previous = m_RTC.Get()) RenderTextureCapture::Release(previous);
    // Cleared before copying, so a failed Load leaves GetSceneTarget null.
    m_RTC.Reset();
    engine::Node* copy = engine::TemplateAssets::Instantiate(m_CameraRoot.Get());
    if (copy == nullptr) {
        QVLog::Error("[RenderTextrueAid:Load] no camera root to copy");
        return;
    }
    copy->SetSurvivesSceneLoads(true);
    m_RTC = RenderTextureCapture::Create(copy);
    // Active exactly while the aid is (a template may be kept inactive); the capture is made on activation.
    copy->SetActive(true);
    // Has to follow the activation: the capture takes its texture in OnCreate, and before that
    // TargetTexture is null.
    if (engine::RawImage* raw = m_Raw.Get()) raw->SetTexture(m_RTC->TargetTexture());
    // The aid may be disabled during Load; the copy then waits for OnEnable.
    if (!IsActiveAndEnabled()) copy->SetActive(false);
}

engine::Node* RenderTextrueAid::GetSceneTarget() const {
    const RenderTextureCapture* capture = m_RTC.Get();
    return capture != nullptr ? capture->GetNode() : nullptr;
}

int RenderTextrueAid::LoadRenderer() {
    RemoveKeptCopy();
    UI3DRenderRoot* root = UI3DRenderRoot::Instance();
    m_RenererID = root->AddRenderer(m_CameraRoot.Get());
    if (engine::RawImage* raw = m_Raw.Get()) raw->SetTexture(root->Texture());
    return m_RenererID;
}

engine::Node* RenderTextrueAid::GetRenderer() const {
    return UI3DRenderRoot::Instance()->GetRenderer(m_RenererID);
}

void RenderTextrueAid::OnEnable() {
    if (RenderTextureCapture* capture = m_RTC.Get()) capture->GetNode()->SetActive(true);
}

void RenderTextrueAid::OnDisable() {
    if (RenderTextureCapture* capture = m_RTC.Get()) capture->GetNode()->SetActive(false);
}

void RenderTextrueAid::OnDestroy() {
    // The copy survives scene loads, so it would outlive the aid if not released here.
    if (RenderTextureCapture* capture = m_RTC.Get()) RenderTextureCapture::Release(capture);
    m_RTC.Reset();
    RemoveKeptCopy();
}

void RenderTextrueAid::RemoveKeptCopy() {
    // Existing may give null, in which case there is nothing to remove and only the id is cleared.
    UI3DRenderRoot* root = UI3DRenderRoot::Existing();
    if (m_RenererID != 0 && root != nullptr && root->HasRenderer(m_RenererID))
        root->RemoveRenderer(m_RenererID);
    m_RenererID = 0;
}

}  // namespace QV::NR
