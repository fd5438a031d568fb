/*
 * Converts screen points into a rectangle's local space and tests them there, with a missing
 * rectangle giving no point and therefore no hit.
 */
#include "widgets/input/detail/ScreenRect.h"

#include "engine/ui/CanvasParts.h"
#include "engine/ui/RectTransform.h"
#include "ui/page/PageRoot.h"

namespace QV::NR::detail {

std::optional<glm::vec2> LocalPoint(const engine::Node* rect, glm::vec2 screen,
                                    const engine::Camera* camera) {
    const engine::RectTransform* r = rect != nullptr ? engine::RectTransform::Of(rect) : nullptr;
    if (r == nullptr) return std::nullopt;
    return engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*r, screen, camera);
}

bool ContainsScreenPoint(const engine::Node* rect, glm::vec2 screen, const engine::Camera* camera) {
    const std::optional<glm::vec2> local = LocalPoint(rect, screen, camera);
    if (!local) return false;
    // Of() cannot be null here, because LocalPoint gave a point only after finding the same
    // transform. A rectangle with x -50 and width 100 accepts local x from -50 to 50.
    const engine::Rect area = engine::RectTransform::Of(rect)->GetRect();
    return local->x >= area.x && local->x <= area.x + area.width && local->y >= area.y &&
           local->y <= area.y + area.height;
}

engine::Camera* PageCamera() {
    PageRoot* root = PageRoot::Instance();
    return root != nullptr ? root->uiCamera.Get() : nullptr;
}

}  // namespace QV::NR::detail
