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
    return std::exp2(logW + (logH - logW) * matchWidthOrHeight);
}

void CanvasScaler::Refresh() {
    Canvas* canvas = GetNode()->GetComponent<Canvas>();
    if (canvas == nullptr || !canvas->IsRootCanvas()) return;
    canvas->SetScaleFactor(ComputeScaleFactor());
    canvas->RefreshRootSize();
}

std::optional<glm::vec2> RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                                                  glm::vec2 screenPoint,
                                                                                  const Camera* camera) {
    const glm::mat4 toWorld = rect.LocalToWorld();
    const glm::vec3 planePoint = glm::vec3(toWorld * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    const glm::vec3 normal = glm::normalize(glm::vec3(toWorld * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f)));
    glm::vec3 origin;
    glm::vec3 direction;
    if (camera == nullptr) {
        origin = {screenPoint, -1.0f};
        direction = {0.0f, 0.0f, 1.0f};
    } else {
        const glm::vec3 nearPoint = camera->ScreenToWorldPoint({screenPoint, camera->NearClipPlane()});
        const glm::vec3 farPoint = camera->ScreenToWorldPoint({screenPoint, camera->FarClipPlane()});
        origin = nearPoint;
        direction = glm::normalize(farPoint - nearPoint);
    }
    const float denom = glm::dot(direction, normal);
    if (std::fabs(denom) < 1e-6f) return std::nullopt;
    const float t = glm::dot(planePoint - origin, normal) / denom;
    const glm::vec3 hit = origin + direction * t;
    const glm::vec3 local = glm::vec3(glm::inverse(toWorld) * glm::vec4(hit, 1.0f));
    return glm::vec2(local);
}

}  // namespace engine
