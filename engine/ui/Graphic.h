#pragma once
// The drawn parts of the interface toolkit: the graphic base (colour, material, ray-cast target, the mesh it
// fills), the image of a sprite and the raw image of a texture. Nothing is drawn; the mesh is filled so tests
// and effects can read it. Main thread only.

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Canvas;

struct UIVertex {
    glm::vec3 position{0.0f};
    glm::vec4 color{1.0f};
    glm::vec2 uv{0.0f};
};

// The mesh a graphic fills: vertices and triangles as index triples.
class VertexHelper {
  public:
    void Clear() {
        vertices_.clear();
        indices_.clear();
    }
    void AddVert(const UIVertex& vertex) { vertices_.push_back(vertex); }
    void AddTriangle(int a, int b, int c) { indices_.insert(indices_.end(), {a, b, c}); }
    // Four vertices as two triangles (bottom-left, top-left, top-right, bottom-right).
    void AddQuad(const UIVertex (&quad)[4]);
    int CurrentVertCount() const { return static_cast<int>(vertices_.size()); }
    int CurrentIndexCount() const { return static_cast<int>(indices_.size()); }
    std::vector<UIVertex>& Vertices() { return vertices_; }
    const std::vector<UIVertex>& Vertices() const { return vertices_; }
    const std::vector<int>& Indices() const { return indices_; }

  private:
    std::vector<UIVertex> vertices_;
    std::vector<int> indices_;
};

class Graphic : public Component {
  public:
    // RGBA, 0..1.
    glm::vec4 Color() const { return color_; }
    virtual void SetColor(glm::vec4 rgba) {
        color_ = rgba;
        SetVerticesDirty();
    }

    // The material drawn with: the one set, else the default.
    virtual Material* GetMaterial() const;
    // The one set; null for the default.
    Material* AssignedMaterial() const { return material_.Get(); }
    // Null puts the default back. Marks the material changed.
    void SetMaterial(Material* material);
    // The default interface material every graphic without its own shares.
    static Material* DefaultGraphicMaterial();

    bool RaycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool value) { raycastTarget_ = value; }

    // Tells the drawing that the material (or the vertices) changed; counted, so tests can see the mark.
    virtual void SetMaterialDirty() { ++materialDirtyCount_; }
    int MaterialDirtyCount() const { return materialDirtyCount_; }
    void SetVerticesDirty() { verticesDirty_ = true; }
    bool VerticesDirty() const { return verticesDirty_; }

    // Fills Mesh() again through OnPopulateMesh and clears the vertices mark.
    void Rebuild();
    const VertexHelper& Mesh() const { return mesh_; }

    // The node's rectangle; null on a node with a plain transform.
    RectTransform* GetRectTransform() const;
    // The nearest canvas on this node or above; null when none.
    Canvas* GetCanvas() const;

  protected:
    // The mesh fill hook: by default one quad over the rectangle in the graphic's colour.
    virtual void OnPopulateMesh(VertexHelper& vh);

    // Protected so the derived kinds' template fields ("color", "raycastTarget") can name them.
    glm::vec4 color_{1.0f};
    bool raycastTarget_ = true;

  private:
    Ref<Material> material_;
    int materialDirtyCount_ = 0;
    bool verticesDirty_ = true;
    VertexHelper mesh_;
};

class Image : public Graphic {
  public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

    // Null when none is set or it was destroyed.
    Sprite* GetSprite() const { return sprite_.Get(); }
    void SetSprite(Sprite* sprite);

    Type GetType() const { return type_; }
    void SetType(Type type) {
        type_ = type;
        SetVerticesDirty();
    }
    FillMethod GetFillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod method) { fillMethod_ = method; }
    // 0..1: how much of a filled image shows.
    float FillAmount() const { return fillAmount_; }
    // Clamped into 0..1.
    void SetFillAmount(float amount);
    bool PreserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool value) { preserveAspect_ = value; }

    // Scales the sprite's pixels per unit for sliced and tiled drawing; above 0.
    float PixelsPerUnitMultiplier() const { return pixelsPerUnitMultiplier_; }
    void SetPixelsPerUnitMultiplier(float value) { pixelsPerUnitMultiplier_ = value > 0.01f ? value : 0.01f; }
    // The sprite's pixels per interface unit (the stand-in's sprites and canvases both count 100), times the
    // multiplier.
    float MultipliedPixelsPerUnit() const { return pixelsPerUnitMultiplier_; }

    // The sprite's size in pixels; zero without a sprite.
    glm::vec2 NativeSize() const;
    // The rectangle takes the sprite's native size (nothing without a sprite or a rectangle).
    void SetNativeSize();

  protected:
    void OnPopulateMesh(VertexHelper& vh) override;

  private:
    QV_DESCRIBE_FRIEND(Image)
    Ref<Sprite> sprite_;
    Type type_ = Type::Simple;
    FillMethod fillMethod_ = FillMethod::Radial360;
    float fillAmount_ = 1.0f;
    bool preserveAspect_ = false;
    float pixelsPerUnitMultiplier_ = 1.0f;
};

class RawImage : public Graphic {
  public:
    // Null when none is set or it was destroyed; not owned. A texture of pixels or a render texture.
    BaseTexture* GetTexture() const { return texture_.Get(); }
    void SetTexture(BaseTexture* texture) {
        texture_ = texture;
        SetMaterialDirty();
    }
    // The part of the texture shown, in 0..1 texture space.
    Rect UvRect() const { return uvRect_; }
    void SetUvRect(Rect rect) {
        uvRect_ = rect;
        SetVerticesDirty();
    }
    // The rectangle takes the shown part's size in texture pixels (nothing without a texture).
    void SetNativeSize();

  private:
    QV_DESCRIBE_FRIEND(RawImage)
    Ref<BaseTexture> texture_;
    Rect uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
};

// Templates write "color", "raycastTarget", "type", "fillAmount", "preserveAspect" and
// "pixelsPerUnitMultiplier".
constexpr auto qvDescribeFields(Image*) {
    return std::make_tuple(MakeField("color", &Image::color_),
                           MakeField("raycastTarget", &Image::raycastTarget_),
                           MakeField("type", &Image::type_), MakeField("fillAmount", &Image::fillAmount_),
                           MakeField("preserveAspect", &Image::preserveAspect_),
                           MakeField("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier_));
}
constexpr const char* qvDescribeName(Image*) {
    return "Image";
}
constexpr auto qvDescribeFields(RawImage*) {
    return std::make_tuple(MakeField("color", &RawImage::color_),
                           MakeField("raycastTarget", &RawImage::raycastTarget_));
}
constexpr const char* qvDescribeName(RawImage*) {
    return "RawImage";
}

}  // namespace engine
