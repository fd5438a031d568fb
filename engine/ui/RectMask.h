#pragma once
// Clipping of the interface toolkit: elements that rectangle masks clip, and the rectangle mask that keeps
// them. The nearest active mask on an element's node or above it registers the element (the element asks for
// it with MaskUtilities::GetRectMaskForClippable) and hands it the mask's rectangle, in the root canvas's
// space, in its update whenever the rectangle changed or the element is new to it. Main thread only.

#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class IClippable {
  public:
    virtual ~IClippable() = default;
    // The node the element sits on.
    virtual Node* ClippableNode() const = 0;
    // Finds the element's mask again and registers with it.
    virtual void RecalculateClipping() = 0;
    virtual RectTransform* ClippableRectTransform() = 0;
    virtual void Cull(Rect clipRect, bool validRect) = 0;
    virtual void SetClipRect(Rect clipRect, bool validRect) = 0;
    virtual void SetClipSoftness(glm::vec2 softness) = 0;
};

class RectMask2D final : public Component {
  public:
    // Edge fading in canvas units, handed on with the rectangle.
    glm::vec2 softness{0.0f};

    // Registering twice keeps one entry. Elements must be objects (components) of the engine: an entry whose
    // element was destroyed is dropped.
    void AddClippable(IClippable* clippable);
    void RemoveClippable(IClippable* clippable);
    bool HasClippable(const IClippable* clippable) const;
    int ClippableCount() const;
    // The mask's rectangle in the space of the root canvas above it (world space without a canvas).
    Rect CanvasRect() const;

    void OnUpdate() override;
    // The elements look for another mask.
    void OnDisable() override;

  private:
    struct Entry {
        IClippable* clippable;
        Ref<Object> life;
        bool told = false;  // has the current rectangle
    };
    std::vector<Entry> entries_;
    Rect lastRect_;
    glm::vec2 lastSoftness_{0.0f};
};
QV_DESCRIBE(RectMask2D, softness)

class MaskUtilities {
  public:
    // The nearest active and enabled rectangle mask on the element's node or an ancestor; null when none.
    static RectMask2D* GetRectMaskForClippable(const IClippable& clippable);
};

}  // namespace engine
