// The event system's ray cast over the graphics of the interface, in draw order (depth first, children in
// order), each graphic with the canvas it draws on, whether that canvas takes ray casts and whether a canvas
// group above lets them through. The walk and each graphic's matrices are kept between casts
// (GraphicRaycastCache.h).
#include <algorithm>
#include <optional>

#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/GraphicRaycastCache.h"

namespace engine {

namespace detail {

// Rebuilds every list from the root nodes. resolved_ needs one element per scope before Resolve
// indexes it, and Resolve must run before Number, which reads the resolved canvases. Resolve's
// answer is ignored here because numbering follows in any case.
void GraphicRaycastCache::Plan(const World& world) {
    steps_.clear();
    scopes_.clear();
    entries_.clear();
    placements_.clear();
    for (const Node* root : world.Roots()) PlanNode(root, -1, -1);
    planned_ = true;
    treeVersion_ = world.TreeVersion();
    resolved_.assign(scopes_.size(), Resolved{});
    Resolve();
    Number();
    // The entries are new and hold identity matrices, and containing_ still holds indices into the
    // old list, so both must be found again before a hit is read.
    matricesValid_ = false;
    containingValid_ = false;
}

// Appends one active node and then its subtree. The scope and parentPlacement arguments are
// indices, not pointers, because the vectors may reallocate while the recursion adds to them; -1
// means none above.
void GraphicRaycastCache::PlanNode(const Node* node, int scope, int parentPlacement) {
    // Returning here drops the whole subtree, so nothing below an inactive node gets a placement
    // or an entry.
    if (!node->ActiveInHierarchy()) return;
    placements_.push_back(Placement{&node->GetTransform(), parentPlacement});
    const int placement = static_cast<int>(placements_.size()) - 1;
    const auto& components = node->Components();
    // The node's canvas, marker and group first: they apply to its own graphics too.
    const size_t first = steps_.size();
    // Disabled canvases and groups are recorded too. Only destroyed ones are left out, and Resolve
    // reads the enabled state at each cast.
    for (const auto& c : components) {
        if (c->IsDestroyed()) continue;
        if (const Canvas* canvas = c->As<Canvas>()) {
            steps_.push_back(Step{canvas, nullptr, node->GetComponent<GraphicRaycaster>()});
        } else if (const CanvasGroup* group = dynamic_cast<const CanvasGroup*>(c.get())) {
            steps_.push_back(Step{nullptr, group, nullptr});
        }
    }
    // A node that added no step hands its parent's scope on unchanged. With a canvas on a root and
    // a group on its child, scope 0 covers step 0 with parent -1, and scope 1 covers step 1 with
    // parent 0. The range is contiguous because the steps are pushed before any child is visited.
    if (steps_.size() != first) {
        scopes_.push_back(Scope{scope, static_cast<uint32_t>(first), static_cast<uint32_t>(steps_.size())});
        scope = static_cast<int>(scopes_.size()) - 1;
    }
    // A second pass, so that a graphic listed before the canvas among the same node's components
    // still gets that canvas's scope.
    for (const auto& c : components) {
        Graphic* graphic = dynamic_cast<Graphic*>(c.get());
        if (graphic == nullptr || c->IsDestroyed()) continue;
        Entry entry;
        entry.node = const_cast<Node*>(node);
        entry.graphic = graphic;
        entry.rect = graphic->GetRectTransform();
        entry.scope = scope;
        entry.placement = placement;
        entries_.push_back(entry);
    }
    // Children come after the node's own graphics, which gives them later entries and so greater
    // depths: they win over their parent at equal canvas order.
    for (const Node* child : node->Children()) PlanNode(child, scope, placement);
}

// Scopes are stored parent first, so resolved_ already holds this pass's values for the parent
// when a child copies them. Only a new canvas or camera is reported; sorting order, blocking and
// the ray cast flag are read from resolved_ when hits are collected, so they need no new search.
bool GraphicRaycastCache::Resolve() {
    bool changed = false;
    for (size_t s = 0; s < scopes_.size(); ++s) {
        const Scope& scope = scopes_[s];
        Resolved r = scope.parent >= 0 ? resolved_[static_cast<size_t>(scope.parent)] : Resolved{};
        for (uint32_t i = scope.firstStep; i < scope.endStep; ++i) {
            const Step& step = steps_[i];
            if (step.group != nullptr) {
                // Nothing further down sets this back to false, so a nested group or canvas cannot
                // undo a blocking group above it.
                if (step.group->IsActiveAndEnabled() && !step.group->blocksRaycasts) r.blocked = true;
                continue;
            }
            const Canvas& canvas = *step.canvas;
            // A disabled canvas cuts the chain: its graphics draw nowhere, and the next enabled
            // canvas below it counts as a root and picks its own camera.
            if (!canvas.IsActiveAndEnabled()) {
                r.canvas = nullptr;
                continue;
            }
            const bool root = r.canvas == nullptr;
            if (root) {
                // Only a root chooses the camera; nested canvases keep the inherited one. A
                // ScreenSpaceCamera canvas without a camera ends up with null, the same as an
                // overlay.
                switch (canvas.GetRenderMode()) {
                    case RenderMode::ScreenSpaceOverlay:
                        r.camera = nullptr;
                        break;
                    case RenderMode::ScreenSpaceCamera:
                        r.camera = canvas.WorldCamera();
                        break;
                    case RenderMode::WorldSpace:
                        r.camera = canvas.WorldCamera() != nullptr ? canvas.WorldCamera() : Camera::Main();
                        break;
                }
            }
            // Under a root of order 5, a nested canvas of order 9 keeps 5 unless it overrides
            // sorting, and then it gets 9.
            if (root || canvas.OverrideSorting()) r.sortingOrder = canvas.SortingOrder();
            r.canvas = &canvas;
            // Each enabled canvas replaces the inherited value, so a nested canvas without an
            // enabled marker takes no rays even when its root does.
            r.takesRaycasts = step.marker != nullptr && step.marker->IsActiveAndEnabled();
        }
        Resolved& last = resolved_[s];
        if (last.canvas != r.canvas || last.camera != r.camera) changed = true;
        last = r;
    }
    return changed;
}

// Depths run on across all canvases and skip graphics that draw nowhere: with three entries of
// which the second has no canvas, the first gets 0 and the third gets 1. No two drawn graphics
// share a depth, which the sort in RaycastAll relies on.
void GraphicRaycastCache::Number() {
    int depth = 0;
    for (Entry& e : entries_)
        if (e.scope >= 0 && resolved_[static_cast<size_t>(e.scope)].canvas != nullptr) e.depth = depth++;
}

GraphicRaycastCache::CameraState GraphicRaycastCache::StateOf(const Camera* camera) {
    CameraState state;
    state.camera = camera;
    state.screenWidth = Screen::Width();
    state.screenHeight = Screen::Height();
    if (camera != nullptr) {
        state.orthographic = camera->Orthographic();
        state.orthographicSize = camera->OrthographicSize();
        state.fieldOfView = camera->FieldOfView();
        state.nearPlane = camera->NearClipPlane();
        state.farPlane = camera->FarClipPlane();
    }
    return state;
}

// Compares the settings stored by the last search with the cameras' present ones. A camera that
// moved is caught by the placement version instead.
bool GraphicRaycastCache::CamerasChanged() const {
    for (const CameraState& state : cameras_)
        if (state.camera != nullptr && !(StateOf(state.camera) == state)) return true;
    return false;
}

void GraphicRaycastCache::FindContaining(glm::vec2 point) {
    const uint64_t placement = Transform::PlacementVersion();
    const bool matrices = matricesValid_ && placementVersion_ == placement;
    if (!matrices) {
        // Parents before children: each node's world matrix from its parent's, the products
        // Transform::LocalToWorld forms, without walking up from every graphic.
        worlds_.resize(placements_.size());
        // One forward loop is enough because PlanNode stores a parent's placement before its
        // children's, so the parent's product is ready when it is needed.
        for (size_t i = 0; i < placements_.size(); ++i) {
            const Placement& p = placements_[i];
            worlds_[i] = p.parent >= 0 ? worlds_[static_cast<size_t>(p.parent)] * p.transform->LocalMatrix()
                                       : p.transform->LocalMatrix();
        }
    }
    cameras_.clear();
    rays_.clear();
    containing_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.rect == nullptr || e.scope < 0) continue;
        const Resolved& r = resolved_[static_cast<size_t>(e.scope)];
        if (r.canvas == nullptr) continue;
        if (!matrices) {
            e.toWorld = worlds_[static_cast<size_t>(e.placement)];
            e.toLocal = glm::inverse(e.toWorld);
            e.bounds = e.rect->GetRect();
        }
        // cameras_ and rays_ grow in step, so one index serves both and a ray is formed once per
        // distinct camera, with null counting as one. A hundred graphics under one camera share a
        // single ray.
        size_t ray = 0;
        while (ray < cameras_.size() && cameras_[ray].camera != r.camera) ++ray;
        if (ray == cameras_.size()) {
            cameras_.push_back(StateOf(r.camera));
            rays_.push_back(RectTransformUtility::RayThrough(point, r.camera));
        }
        const std::optional<glm::vec2> local =
            RectTransformUtility::LocalPointOnPlane(e.toWorld, e.toLocal, rays_[ray]);
        if (!local) continue;
        const Rect& b = e.bounds;
        // All four edges count as inside: with x = -50 and width 100, both -50 and 50 hit. Two
        // rectangles that touch therefore both contain a point on the shared edge, and the sorting
        // picks between them.
        if (local->x >= b.x && local->x <= b.x + b.width && local->y >= b.y && local->y <= b.y + b.height)
            containing_.push_back(static_cast<uint32_t>(i));
    }
    matricesValid_ = true;
    placementVersion_ = placement;
    point_ = point;
    containingValid_ = true;
}

// Resolve runs at every cast, either here or inside Plan, so flag changes are seen even while the
// pointer rests.
void GraphicRaycastCache::Prepare(const World& world, glm::vec2 point) {
    if (!planned_ || world.TreeVersion() != treeVersion_) {
        Plan(world);
    } else if (Resolve()) {
        Number();
        containingValid_ = false;
    }
    // CamerasChanged reads through the kept camera pointers and so comes last: after a new plan or
    // a changed canvas or camera, containingValid_ is false and the test stops before reaching it.
    if (!containingValid_ || point != point_ || Transform::PlacementVersion() != placementVersion_ ||
        CamerasChanged())
        FindContaining(point);
}

// Indexes resolved_ without checking the scope, so it may be given only entries from containing_,
// which FindContaining fills with entries that have a scope and a canvas.
const GraphicRaycastCache::Resolved* GraphicRaycastCache::Takes(const Entry& e) const {
    const Resolved& r = resolved_[static_cast<size_t>(e.scope)];
    if (!r.takesRaycasts || r.blocked || !e.graphic->RaycastTarget() || !e.graphic->IsActiveAndEnabled())
        return nullptr;
    return &r;
}

// Appends to hits without clearing them; RaycastAll empties the list first.
void GraphicRaycastCache::Cast(const World& world, glm::vec2 point, std::vector<RaycastResult>& hits) {
    Prepare(world, point);
    for (const uint32_t i : containing_) {
        const Entry& e = entries_[i];
        const Resolved* r = Takes(e);
        if (r == nullptr) continue;
        RaycastResult hit;
        hit.node = e.node;
        hit.graphic = e.graphic;
        hit.sortingOrder = r->sortingOrder;
        hit.depth = e.depth;
        hit.screenPosition = point;
        hits.push_back(std::move(hit));
    }
}

// Finds the maximum in one pass, without a sort or handles. For hits of order 1 depth 2, order 0
// depth 7 and order 1 depth 9, the first is taken, the second skipped and the third replaces the
// first. When nothing takes the ray, front is left as it was.
bool GraphicRaycastCache::CastFront(const World& world, glm::vec2 point, Front& front) {
    Prepare(world, point);
    bool found = false;
    for (const uint32_t i : containing_) {
        const Entry& e = entries_[i];
        const Resolved* r = Takes(e);
        if (r == nullptr) continue;
        // The order of the sorted hits: the higher canvas order, then what draws later.
        if (found && (r->sortingOrder < front.sortingOrder ||
                      (r->sortingOrder == front.sortingOrder && e.depth < front.depth)))
            continue;
        front = Front{e.node, e.graphic, r->sortingOrder, e.depth};
        found = true;
    }
    return found;
}

}  // namespace detail

detail::GraphicRaycastCache& EventSystem::RaycastCache() const {
    if (raycastCache_ == nullptr) raycastCache_ = std::make_unique<detail::GraphicRaycastCache>();
    return *raycastCache_;
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
    results.clear();
    RaycastCache().Cast(GetNode()->GetWorld(), eventData.position, results);
    // Front-most first: the higher canvas order, then what draws later.
    // Depths are unique, so the order is total: a plain sort gives the same order without a buffer.
    std::sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
}

void EventSystem::RaycastFront(PointerEventData& eventData) const {
    RaycastResult& current = eventData.pointerCurrentRaycast;
    detail::GraphicRaycastCache::Front front;
    if (!RaycastCache().CastFront(GetNode()->GetWorld(), eventData.position, front)) {
        // Clears the handles as well, so no object from an earlier cast stays in the record.
        current = RaycastResult{};
        return;
    }
    // The pointer resting on one object keeps its handles, so their counts do not move.
    if (!current.node.RefersTo(front.node)) current.node = front.node;
    if (!current.graphic.RefersTo(front.graphic)) current.graphic = front.graphic;
    // Written even when both handles were kept, since the same graphic can change its order or
    // depth between casts.
    current.sortingOrder = front.sortingOrder;
    current.depth = front.depth;
    current.screenPosition = eventData.position;
}

}  // namespace engine
