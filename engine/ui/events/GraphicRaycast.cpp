// The event system's ray cast over the graphics of the interface: one walk of the world in draw order
// (depth first, children in order), keeping for each graphic the canvas it draws on, whether that canvas
// takes ray casts and whether a canvas group above lets them through.
#include <algorithm>
#include <optional>

#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {

namespace {

// What a node's graphics inherit from above.
struct CanvasScope {
    const Canvas* canvas = nullptr;  // the nearest canvas; null: the graphics draw nowhere
    const Camera* camera = nullptr;  // of the root canvas; null: the overlay screen
    int sortingOrder = 0;
    bool takesRaycasts = false;  // the nearest canvas has a live ray-cast marker
    bool blocked = false;        // a canvas group above lets no ray cast through
};

class GraphicWalk {
  public:
    GraphicWalk(glm::vec2 point, std::vector<RaycastResult>& hits) : point_(point), hits_(hits) {}

    void Visit(const Node* node, CanvasScope scope) {
        if (!node->ActiveInHierarchy()) return;
        const auto& components = node->Components();
        // The node's canvas, marker and group first: they apply to its own graphics too.
        for (const auto& c : components) {
            if (c->IsDestroyed()) continue;
            if (const Canvas* canvas = c->As<Canvas>()) {
                EnterCanvas(*node, *canvas, scope);
            } else if (const CanvasGroup* group = dynamic_cast<const CanvasGroup*>(c.get())) {
                if (group->IsActiveAndEnabled() && !group->blocksRaycasts) scope.blocked = true;
            }
        }
        for (const auto& c : components) {
            const Graphic* graphic = dynamic_cast<const Graphic*>(c.get());
            if (graphic == nullptr || c->IsDestroyed() || scope.canvas == nullptr) continue;
            const int depth = drawIndex_++;
            if (!scope.takesRaycasts || scope.blocked || !graphic->RaycastTarget() ||
                !graphic->IsActiveAndEnabled())
                continue;
            if (!Contains(*graphic, scope.camera)) continue;
            RaycastResult hit;
            hit.node = const_cast<Node*>(node);
            hit.graphic = const_cast<Graphic*>(graphic);
            hit.sortingOrder = scope.sortingOrder;
            hit.depth = depth;
            hit.screenPosition = point_;
            hits_.push_back(std::move(hit));
        }
        for (const Node* child : node->Children()) Visit(child, scope);
    }

  private:
    void EnterCanvas(const Node& node, const Canvas& canvas, CanvasScope& scope) {
        if (!canvas.IsActiveAndEnabled()) {
            scope.canvas = nullptr;
            return;
        }
        const bool root = scope.canvas == nullptr;
        if (root) {
            switch (canvas.GetRenderMode()) {
                case RenderMode::ScreenSpaceOverlay:
                    scope.camera = nullptr;
                    break;
                case RenderMode::ScreenSpaceCamera:
                    scope.camera = canvas.WorldCamera();
                    break;
                case RenderMode::WorldSpace:
                    scope.camera = canvas.WorldCamera() != nullptr ? canvas.WorldCamera() : Camera::Main();
                    break;
            }
        }
        if (root || canvas.OverrideSorting()) scope.sortingOrder = canvas.SortingOrder();
        scope.canvas = &canvas;
        const GraphicRaycaster* marker = node.GetComponent<GraphicRaycaster>();
        scope.takesRaycasts = marker != nullptr && marker->IsActiveAndEnabled();
    }

    bool Contains(const Graphic& graphic, const Camera* camera) const {
        const RectTransform* rect = graphic.GetRectTransform();
        if (rect == nullptr) return false;
        const std::optional<glm::vec2> local =
            RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, point_, camera);
        if (!local) return false;
        const Rect r = rect->GetRect();
        return local->x >= r.x && local->x <= r.x + r.width && local->y >= r.y && local->y <= r.y + r.height;
    }

    glm::vec2 point_;
    std::vector<RaycastResult>& hits_;
    int drawIndex_ = 0;
};

}  // namespace

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
    results.clear();
    GraphicWalk walk(eventData.position, results);
    for (const Node* root : GetNode()->GetWorld().Roots()) walk.Visit(root, CanvasScope{});
    // Front-most first: the higher canvas order, then what draws later.
    // Depths are unique, so the order is total: a plain sort gives the same order without a buffer.
    std::sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
}

}  // namespace engine
