/*
 * Gives each capture camera a place and a pooled texture. OnCreate takes the texture, so it can be
 * read before OnStart connects it to the camera; Release or OnDestroy hands it back.
 */
#include "widgets/ui3d/RenderTextureCapture.h"

#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/render/Rendering.h"

namespace QV::NR {

RenderTextureCapture* RenderTextureCapture::Create(engine::Node* object) {
    if (object == nullptr) return nullptr;
    // Uses the count before it is raised: the first capture gets z 0, the third 200. Calling
    // Create again on the same object moves it to a new place.
    const glm::vec3 place(10000.0f, 10000.0f, 100.0f * static_cast<float>(CameraIndex));
    RenderTextureCapture* capture = object->GetComponent<RenderTextureCapture>();
    if (capture == nullptr) capture = object->AddComponent<RenderTextureCapture>();
    object->GetTransform().SetPosition(place);
    ++CameraIndex;
    return capture;
}

void RenderTextureCapture::Release(RenderTextureCapture* capture) {
    if (capture == nullptr) return;
    engine::RenderTexture::ReleaseTemporary(capture->m_TargetTexture);
    // Cleared before Destroy, so OnDestroy does not hand the same texture back twice.
    capture->m_TargetTexture = nullptr;
    engine::World::Current().Destroy(capture->GetNode());
}

void RenderTextureCapture::OnCreate() {
    GetNode()->SetTag("RTCamera");
    m_Camera = GetNode()->GetComponent<engine::Camera>();
    m_TargetTexture = engine::RenderTexture::GetTemporary(kTextureWidth, kTextureHeight, 0);
}

void RenderTextureCapture::OnStart() {
    engine::Camera* camera = m_Camera.Get();
    if (camera == nullptr) return;
    // The far plane equals the 100-unit spacing between captures.
    camera->SetFarClipPlane(100.0f);
    camera->SetTargetTexture(m_TargetTexture);
    camera->SetDepth(-100.0f);
}

void RenderTextureCapture::OnDestroy() {
    // Destroyed with its object without Release: the texture still goes back.
    engine::RenderTexture::ReleaseTemporary(m_TargetTexture);
    m_TargetTexture = nullptr;
}

}  // namespace QV::NR
