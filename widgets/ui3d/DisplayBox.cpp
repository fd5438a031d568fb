/*
 * Points a camera at a texture and keeps one object ready to be shown in it. OnEnable runs Init,
 * which finds the layer and connects the texture, and then Reset. SetRenderObject supplies the
 * object, start rotation and animator that later Resets use, and may come before or after Init.
 */
#include "widgets/ui3d/DisplayBox.h"

#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "frame/log/QVLog.h"

namespace QV::NR {

namespace {
// The object before its children, depth first.
void SetLayerDeep(engine::Node* node, int layer) {
    std::vector<engine::Node*> stack{node};
    while (!stack.empty()) {
        engine::Node* n = stack.back();
        stack.pop_back();
        n->SetLayer(layer);
        const auto& children = n->Children();
        // Pushed last to first so that the first child is popped next: A, B, C go in as C, B, A.
        for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i]);
    }
}
}  // namespace

void DisplayBox::OnEnable() {
    Init();
    Reset();
}

void DisplayBox::Init() {
    layer = engine::LayerMask::NameToLayer(layerName);
    if (layer == -1) {
        QVLog::Error("[DisplayBox:Init] displaybox设置的layer不存在, layerName: " + layerName);
        return;
    }
    // Init runs at each enable; a texture already there is kept.
    if (!renderTexture)
        renderTexture =
            engine::RenderTexture::GetTemporary(1280, 720, 1, engine::RenderTextureFormat::ARGB32);
    if (engine::Camera* camera = renderCamera.Get()) camera->SetTargetTexture(renderTexture.Get());
}

void DisplayBox::Reset() {
    if (engine::Node* object = renderObject.Get()) object->GetTransform().SetRotation(initRotation);
    if (engine::Animator* a = animator.Get()) a->Play("idle");
}

void DisplayBox::SetRenderObject(engine::Node* object, glm::vec3 localPosition) {
    if (object == nullptr) return;
    renderObject = object;
    // Taken before the object gets its new parent; Reset returns to this rotation.
    initRotation = object->GetTransform().Rotation();
    object->SetParent(GetNode(), true);
    object->GetTransform().SetLocalPosition(localPosition);
    if (engine::Camera* camera = renderCamera.Get()) {
        glm::vec3 p = camera->GetTransform().LocalPosition();
        // The camera follows the object sideways only; its y and z stay.
        p.x = localPosition.x;
        camera->GetTransform().SetLocalPosition(p);
    }
    // Looked up afresh, because the layer field is still 0 before Init has run.
    const int target = engine::LayerMask::NameToLayer(layerName);
    if (target >= 0) SetLayerDeep(object, target);
    animator = object->GetComponent<engine::Animator>();
}

void DisplayBox::OnDestroy() {
    engine::RenderTexture::ReleaseTemporary(renderTexture.Get());
}

}  // namespace QV::NR
