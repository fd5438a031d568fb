#pragma once
// What the event system keeps between ray casts, so that a cast costs the graphics under the point rather
// than a walk of the world: the graphics in draw order with the canvases and groups above them (kept while
// the world's tree reads the same), each graphic's world matrices and rectangle (kept while no transform
// moved) and which graphics contain the last point (kept while the point, the transforms and the cameras
// are the same). The flags that can change without moving the tree (a canvas's mode and order, a group's
// blocking, a graphic's target flag, liveness) are read again at every cast. Main thread only.

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "engine/ui/CanvasParts.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Camera;
class Canvas;
class Graphic;
class World;
struct RaycastResult;

namespace detail {

class GraphicRaycastCache {
  public:
    // Every graphic under the point that takes the ray, in walk order (not yet sorted).
    void Cast(const World& world, glm::vec2 point, std::vector<RaycastResult>& hits);
    // The first of those once sorted; false when there is none.
    struct Front {
        Node* node = nullptr;
        Graphic* graphic = nullptr;
        int sortingOrder = 0;
        int depth = 0;
    };
    bool CastFront(const World& world, glm::vec2 point, Front& front);

  private:
    // A canvas or a group on a node, in the node's component order.
    struct Step {
        const Canvas* canvas = nullptr;
        const CanvasGroup* group = nullptr;
        const GraphicRaycaster* marker = nullptr;  // the canvas node's, when it has one
    };
    // A node with canvases or groups; the graphics below it until the next such node inherit from it.
    struct Scope {
        int parent = -1;
        uint32_t firstStep = 0;
        uint32_t endStep = 0;
    };
    // What a scope's graphics inherit, read at a cast.
    struct Resolved {
        const Canvas* canvas = nullptr;  // null: the graphics draw nowhere
        const Camera* camera = nullptr;  // of the root canvas; null: the overlay screen
        int sortingOrder = 0;
        bool takesRaycasts = false;
        bool blocked = false;
    };
    // An active node's transform, and its parent's place in the same list (-1 for a root).
    struct Placement {
        const Transform* transform = nullptr;
        int parent = -1;
    };
    struct Entry {
        Node* node = nullptr;
        Graphic* graphic = nullptr;
        const RectTransform* rect = nullptr;
        int scope = -1;
        int placement = 0;
        int depth = 0;  // place in draw order among the graphics that draw on a canvas
        glm::mat4 toWorld{1.0f};
        glm::mat4 toLocal{1.0f};
        Rect bounds;
    };
    // What a camera's ray depends on besides its transform.
    struct CameraState {
        const Camera* camera = nullptr;
        bool orthographic = false;
        float orthographicSize = 0.0f;
        float fieldOfView = 0.0f;
        float nearPlane = 0.0f;
        float farPlane = 0.0f;
        int screenWidth = 0;
        int screenHeight = 0;
        bool operator==(const CameraState&) const = default;
    };

    // Brings what is kept up to date for a cast at the point.
    void Prepare(const World& world, glm::vec2 point);
    void Plan(const World& world);
    void PlanNode(const Node* node, int scope, int parentPlacement);
    // Fills resolved_; true when a scope's canvas or camera differs from the last cast's.
    bool Resolve();
    void Number();
    bool CamerasChanged() const;
    void FindContaining(glm::vec2 point);
    static CameraState StateOf(const Camera* camera);
    // What the entry's graphic inherits when it takes the ray now; null when it does not.
    const Resolved* Takes(const Entry& e) const;

    bool planned_ = false;
    uint64_t treeVersion_ = 0;
    std::vector<Step> steps_;
    std::vector<Scope> scopes_;
    std::vector<Entry> entries_;
    std::vector<Resolved> resolved_;
    std::vector<Placement> placements_;
    std::vector<glm::mat4> worlds_;  // of placements_, while matricesValid_

    bool containingValid_ = false;
    glm::vec2 point_{0.0f};
    uint64_t placementVersion_ = 0;
    bool matricesValid_ = false;
    std::vector<CameraState> cameras_;  // the cameras the containing graphics were found with
    std::vector<RectTransformUtility::ScreenRay> rays_;
    std::vector<uint32_t> containing_;  // entries whose rectangle holds the point, in walk order
};

}  // namespace detail
}  // namespace engine
