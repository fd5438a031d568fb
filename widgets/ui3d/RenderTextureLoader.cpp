/*
 * Connects raw images to the shared render node's texture and manages one copy there by its id.
 * OnStart sets the texture whether or not LoadRenderer has been called; showing, hiding and
 * removing wait for an id.
 */
#include "widgets/ui3d/RenderTextureLoader.h"

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Graphic.h"
#include "widgets/ui3d/UI3DRenderRoot.h"

namespace QV::NR {

int RenderTextureLoader::LoadRenderer() {
    m_RenererID = UI3DRenderRoot::Instance()->AddRenderer(m_Renderer.Get());
    return m_RenererID;
}

engine::Node* RenderTextureLoader::GetRenderer() const {
    return UI3DRenderRoot::Instance()->GetRenderer(m_RenererID);
}

void RenderTextureLoader::OnStart() {
    engine::RenderTexture* texture = UI3DRenderRoot::Instance()->Texture();
    for (const auto& ref : m_RawImages)
        if (engine::RawImage* raw = ref.Get()) raw->SetTexture(texture);
}

void RenderTextureLoader::ShowCopy(bool shown) {
    // The loader can be enabled before LoadRenderer; id 0 means there is no copy to switch.
    if (m_RenererID == 0) return;
    if (engine::Node* copy = GetRenderer()) copy->SetActive(shown);
}

void RenderTextureLoader::OnDestroy() {
    if (m_RenererID == 0) return;
    UI3DRenderRoot::Instance()->RemoveRenderer(m_RenererID);
    m_RenererID = 0;
}

}  // namespace QV::NR
