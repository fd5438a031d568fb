/*
 * Sizes root canvases from the screen and maps screen points into rectangles. The scaler computes
 * a factor and pushes it to the canvas on its node. The point conversion builds a ray, meets it
 * with the rectangle's plane in world space, and takes the hit into local space.
 */
#include "engine/ui/CanvasParts.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace engine {

float CanvasScaler::ComputeScaleFactor() const {
    // ConstantPhysicalSize takes this path too and uses the fixed factor.
    if (uiScaleMode != ScaleMode::ScaleWithScreenSize) return scaleFactor;
    const float w = static_cast<float>(Screen::Width());
    const float h = static_cast<float>(Screen::Height());
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
    const float logW = std::log2(w / referenceResolution.x);
    const float logH = std::log2(h / referenceResolution.y);
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand:
            return std::fmin(w / referenceResolution.x, h / referenceResolution.y);
        case ScreenMatchMode::Shrink:
            return std::fmax(w / referenceResolution.x, h / referenceResolution.y);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    // Blending logarithms makes opposite changes cancel: at 1600 x 300 against 800 x 600 the logs
    // are 1 and -1, so a match of 0.5 gives 2^0 = 1, where a plain average of 2 and 0.5 would give
    // 1.25.
    return std::exp2(logW + (logH - logW) * matchWidthOrHeight);
}

void CanvasScaler::Refresh() {
    Canvas* canvas = GetNode()->GetComponent<Canvas>();
    // A scaler on a nested canvas does nothing.
    if (canvas == nullptr || !canvas->IsRootCanvas()) return;
    canvas->SetScaleFactor(ComputeScaleFactor());
    canvas->RefreshRootSize();
}

std::optional<glm::vec2> RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                                                  glm::vec2 screenPoint,
                                                                                  const Camera* camera) {
    const glm::mat4 toWorld = rect.LocalToWorld();
    return LocalPointOnPlane(toWorld, glm::inverse(toWorld), RayThrough(screenPoint, camera));
}

RectTransformUtility::ScreenRay RectTransformUtility::RayThrough(glm::vec2 screenPoint,
                                                                 const Camera* camera) {
    ScreenRay ray;
    if (camera == nullptr) {
        // Without a camera, pixels serve as world x and y, and the ray runs straight along z. For
        // a rectangle in the plane z = 0 it hits at t = 1 with x and y unchanged.
        ray.origin = {screenPoint, -1.0f};
        ray.direction = {0.0f, 0.0f, 1.0f};
    } else {
        const glm::vec3 nearPoint = camera->ScreenToWorldPoint({screenPoint, camera->NearClipPlane()});
        const glm::vec3 farPoint = camera->ScreenToWorldPoint({screenPoint, camera->FarClipPlane()});
        ray.origin = nearPoint;
        ray.direction = glm::normalize(farPoint - nearPoint);
    }
    return ray;
}

std::optional<glm::vec2> RectTransformUtility::LocalPointOnPlane(const glm::mat4& toWorld,
                                                                 const glm::mat4& toLocal,
                                                                 const ScreenRay& ray) {
    const glm::vec3 planePoint = glm::vec3(toWorld * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    // The zero w keeps the translation out of the direction. With both vectors at unit length,
    // denom is the cosine between them, so the parallel test does not depend on the rectangle's
    // scale.
    const glm::vec3 normal = glm::normalize(glm::vec3(toWorld * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f)));
    const float denom = glm::dot(ray.direction, normal);
    if (std::fabs(denom) < 1e-6f) return std::nullopt;
    // A negative t is accepted, so a plane behind the ray's origin also gives a point.
    const float t = glm::dot(planePoint - ray.origin, normal) / denom;
    const glm::vec3 hit = ray.origin + ray.direction * t;
    const glm::vec3 local = glm::vec3(toLocal * glm::vec4(hit, 1.0f));
    return glm::vec2(local);
}

}  // namespace engine
