/*
 * Fills the meshes of graphics and sizes images to their content. Setters mark vertices or
 * material as changed, and Rebuild later refills the mesh through the virtual OnPopulateMesh.
 * Image builds on the base quad and trims it, so the two must agree on vertex order.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <memory>

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"

namespace engine {

void VertexHelper::AddQuad(const UIVertex (&quad)[4]) {
    // Indices count from the vertices already present: a second quad uses 4, 5, 6 and 6, 7, 4.
    const int start = CurrentVertCount();
    for (const UIVertex& v : quad) AddVert(v);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

Material* Graphic::GetMaterial() const {
    // A material destroyed since it was set reads as null, so the graphic falls back to the shared
    // default.
    Material* own = material_.Get();
    return own != nullptr ? own : DefaultGraphicMaterial();
}

void Graphic::SetMaterial(Material* material) {
    material_ = material;
    SetMaterialDirty();
}

Material* Graphic::DefaultGraphicMaterial() {
    // Lives for the program, as the engine's built-in material does.
    static Material* const material = new Material("Default UI Material", "UI/Default");
    return material;
}

void Graphic::Rebuild() {
    // The fill hook appends, so without this the old quad would stay beneath the new one.
    mesh_.Clear();
    OnPopulateMesh(mesh_);
    verticesDirty_ = false;
}

RectTransform* Graphic::GetRectTransform() const {
    return RectTransform::Of(GetNode());
}

Canvas* Graphic::GetCanvas() const {
    for (Node* n = GetNode(); n != nullptr; n = n->Parent())
        if (Canvas* canvas = n->GetComponent<Canvas>()) return canvas;
    return nullptr;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    const RectTransform* rect = GetRectTransform();
    if (rect == nullptr) return;
    const Rect r = rect->GetRect();
    // Image's horizontal fill relies on this order: vertices 2 and 3 form the right edge.
    const UIVertex quad[4] = {{{r.x, r.y, 0.0f}, color_, {0.0f, 0.0f}},
                              {{r.x, r.y + r.height, 0.0f}, color_, {0.0f, 1.0f}},
                              {{r.x + r.width, r.y + r.height, 0.0f}, color_, {1.0f, 1.0f}},
                              {{r.x + r.width, r.y, 0.0f}, color_, {1.0f, 0.0f}}};
    vh.AddQuad(quad);
}

void Image::SetSprite(Sprite* sprite) {
    sprite_ = sprite;
    SetVerticesDirty();
    SetMaterialDirty();
}

void Image::SetFillAmount(float amount) {
    // NaN counts as empty.
    fillAmount_ = amount > 0.0f ? std::min(amount, 1.0f) : 0.0f;
    SetVerticesDirty();
}

glm::vec2 Image::NativeSize() const {
    const Sprite* sprite = GetSprite();
    if (sprite == nullptr) return glm::vec2(0.0f);
    return sprite->GetRect().Size();
}

void Image::SetNativeSize() {
    RectTransform* rect = GetRectTransform();
    if (GetSprite() == nullptr || rect == nullptr) return;
    // With the anchors brought together, the size delta alone gives the rectangle's size, with no
    // anchor span added to it.
    rect->SetAnchorMax(rect->AnchorMin());
    rect->SetSizeDelta(NativeSize());
    SetVerticesDirty();
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    Graphic::OnPopulateMesh(vh);
    // The mesh is empty when the node has no rectangle, so the count guards the indexing below.
    if (type_ != Type::Filled || fillMethod_ != FillMethod::Horizontal || vh.CurrentVertCount() != 4) return;
    // A horizontal fill cuts the quad's right edge back; other fills keep the whole quad in the stand-in.
    auto& v = vh.Vertices();
    const float left = v[0].position.x;
    // With edges at 10 and 110 and a fill of 0.25, the right edge moves to 35. Its u becomes 0.25
    // as well, so the picture is cut off and not squeezed.
    const float right = left + (v[3].position.x - left) * fillAmount_;
    v[2].position.x = v[3].position.x = right;
    v[2].uv.x = v[3].uv.x = fillAmount_;
}

void RawImage::SetNativeSize() {
    RectTransform* rect = GetRectTransform();
    const BaseTexture* texture = GetTexture();
    if (texture == nullptr || rect == nullptr) return;
    rect->SetAnchorMax(rect->AnchorMin());
    // Half the width of a 256-pixel texture gives a rectangle 128 wide.
    rect->SetSizeDelta({uvRect_.width * static_cast<float>(texture->Width()),
                        uvRect_.height * static_cast<float>(texture->Height())});
    SetVerticesDirty();
}

}  // namespace engine
