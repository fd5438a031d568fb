#pragma once
// What the hex map and raid map cameras share: the clamp rectangle from the map's bounds widened by margins
// and shifted by an offset, a fixed height, and the three steps run after each frame's updates: following the
// player, gliding after a drag, travelling to a point. Main thread only.

#include <array>
#include <functional>
#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventData.h"
#include "map/grid/GridInformation.h"

namespace QV::NR::detail {

// The rectangle (xMin, zMin, width, height) on world x and z from bounds entries 0 and 2: margins x to -x,
// y to +x, z to +z, w to -z; the offset shifts it on x (first) and z (second).
engine::Rect CameraArea(const glm::vec3& c0, const glm::vec3& c2, const glm::vec4& margins,
                        const glm::vec2& offset);

class MapCamera : public engine::Component {
  public:
    using Action = std::function<void()>;

    // Stores the speed, the margins and (decided so) the size and glide time.
    void SetCameraParams(float camSpeed, float camSize, float slowDownTime, const glm::vec4& mapOutOffset);
    // The drag object's pointer listener (made when missing) drives this camera's drags; none: nothing.
    void SetDragArea(engine::Node* dragGo);
    void AddOnDragAction(Action action) { onDrag = std::move(action); }
    // Clears the drag action whatever the argument.
    void RemoveOnDragAction(const Action& /*action*/) { onDrag = nullptr; }
    void SwitchToPlayerModel();
    void SwitchToDragModel();
    void SwitchToIndexModel(const glm::vec3& pos, Action arrivedCallback);

    // The clamp of a look-at point: x and z shifted by the offset and held in the area (the maximum wins
    // when the area is inverted), y at sceneOffsetY + cameraHeight.
    glm::vec3 Clamp(const glm::vec3& p);

    float camSpeed = 10.0f;
    float camSize = 2.0f;  // stored; nothing reads it
    float slowDownTime = 0.2f;
    glm::vec4 mapOutOffset{0.0f};
    glm::vec3 cameraRotation{0.0f};  // Euler angles, degrees
    glm::vec2 cameraOffset{0.0f};
    float cameraHeight = 2.0f;
    float dragSensitivity = 3.0f;
    engine::Ref<TMapEdit::GridInformation> gridInformation;
    engine::Ref<engine::Node> playerGo;
    engine::Ref<engine::Node> dragGo;
    bool isInit = false;
    float mapWidth = 0.0f;
    float mapHeight = 0.0f;
    engine::Ref<engine::Camera> camera;
    glm::vec3 playerPos{0.0f};
    glm::vec3 visualDragTarget{0.0f};
    glm::vec3 cashPos{0.0f};
    glm::vec3 dragOffset{0.0f};
    glm::vec3 indexTargetPos{0.0f};
    Action arrivedCallback;
    Action onDrag;
    Action onDragBegin;  // kept for the scripts; the camera never calls it
    float sceneOffsetY = 0.0f;

  protected:
    // In the order of the step list; the hex camera has none (NONE) until one is chosen.
    enum class Mode { Player = 0, Drag = 1, Index = 2 };
    void SetMode(Mode mode) { mode_ = mode; }
    // The area the clamp holds the camera in.
    virtual engine::Rect Area() = 0;
    // The area from the grid's bounds now; also updates mapWidth and mapHeight. Empty without a grid.
    engine::Rect ComputeArea();
    // Where the camera goes to follow: the clamp of the player's position (or of the camera's own without
    // one) at the camera's height.
    glm::vec3 TargetPoint(bool updatePlayerPos);
    void RunStep(Mode mode, float deltaTime);
    // Whether following keeps playerPos up to date (the raid camera keeps it itself).
    virtual bool FollowUpdatesPlayerPos() const { return true; }
    void OnDragBegin(engine::Node* node, engine::PointerEventData& eventData);
    void OnDrag(engine::Node* node, engine::PointerEventData& eventData);

    std::optional<Mode> mode_;

  private:
    void PlayerStep(float deltaTime);
    void DragStep(float deltaTime);
    void IndexStep(float deltaTime);
    // Where a move toward t by camSpeed * deltaTime ends; true when that is closer to t than one such step.
    bool StepToward(const glm::vec3& t, float deltaTime, glm::vec3& next) const;
};

}  // namespace QV::NR::detail
