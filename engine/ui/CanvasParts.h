#pragma once
// The parts of the interface toolkit that sit beside a canvas: the scaler that sizes a root canvas from a
// reference resolution, the group that fades and blocks a subtree, the ray-cast marker that lets pointer
// events hit a canvas, and the conversion from a screen point to a rectangle's local point. Main thread only.

#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {

class Camera;
class RectTransform;

class CanvasScaler : public Component {
  public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    glm::vec2 referenceResolution{800.0f, 600.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;  // 0: width decides, 1: height decides
    float scaleFactor = 1.0f;         // for ConstantPixelSize

    // The factor for the current screen: with screen size, 2 ^ lerp(log2(W / refW), log2(H / refH), match).
    float ComputeScaleFactor() const;
    // Puts the factor on the node's canvas and resizes it; runs on creation and each frame.
    void Refresh();
    void OnCreate() override { Refresh(); }
    void OnUpdate() override { Refresh(); }
};

class CanvasGroup : public Component {
  public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Marks a canvas whose graphics take pointer ray casts; disabling it lets them through.
class GraphicRaycaster final : public Component {};

QV_DESCRIBE(CanvasGroup, alpha, interactable, blocksRaycasts)
QV_DESCRIBE_EMPTY(GraphicRaycaster)

class RectTransformUtility {
  public:
    // The screen point (pixels) as a point in rect's own space, seen through camera (null: the overlay
    // screen, no camera). Empty when the ray from the camera runs parallel to the rectangle's plane.
    static std::optional<glm::vec2> ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                                       glm::vec2 screenPoint,
                                                                       const Camera* camera);

    // The two halves of the above, for callers that test one point against many rectangles and keep each
    // rectangle's matrices: the ray through the screen point, and where it meets the plane of a rectangle
    // placed by toWorld (toLocal its inverse), in the rectangle's space.
    struct ScreenRay {
        glm::vec3 origin{0.0f};
        glm::vec3 direction{0.0f, 0.0f, 1.0f};
    };
    static ScreenRay RayThrough(glm::vec2 screenPoint, const Camera* camera);
    static std::optional<glm::vec2> LocalPointOnPlane(const glm::mat4& toWorld, const glm::mat4& toLocal,
                                                      const ScreenRay& ray);
};

}  // namespace engine
