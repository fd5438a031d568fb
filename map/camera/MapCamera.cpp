/*
 * Holds the movement shared by the map cameras: a mode is set by the switch methods or by a drag,
 * and RunStep carries out that mode's step for one frame. Each step works out a look-at point,
 * passes it through Clamp, which adds the camera offset, and sets the position. Pointer events
 * store only a drag offset; DragStep consumes and decays it. Points given to Clamp must therefore
 * not include the offset already.
 */
#include "map/camera/MapCamera.h"

#include <glm/geometric.hpp>

#include "engine/ui/Input.h"
#include "widgets/input/EventTriggerListener.h"

namespace QV::NR::detail {

namespace {

glm::vec3 Pointer() {
    const glm::vec2 p = engine::Input::MousePosition();
    return {p.x, p.y, 0.0f};
}

}  // namespace

engine::Rect CameraArea(const glm::vec3& c0, const glm::vec3& c2, const glm::vec4& margins,
                        const glm::vec2& offset) {
    // With corners at x 0 and 100, margins 5 and 10 and an offset of 2, x runs from -3 to 112, a
    // width of 115.
    const float xMin = c0.x - margins.x + offset.x;
    const float xMax = c2.x + margins.y + offset.x;
    const float zMin = c0.z - margins.w + offset.y;
    const float zMax = c2.z + margins.z + offset.y;
    return {xMin, zMin, xMax - xMin, zMax - zMin};
}

void MapCamera::SetCameraParams(float speed, float size, float glideTime, const glm::vec4& margins) {
    camSpeed = speed;
    camSize = size;
    slowDownTime = glideTime;
    mapOutOffset = margins;
}

void MapCamera::SetDragArea(engine::Node* area) {
    if (area == nullptr) return;
    dragGo = area;
    EventTriggerListener* listener = EventTriggerListener::Get(area);
    if (listener == nullptr) return;
    // The listener belongs to another node and keeps these handlers, so they hold a checked
    // reference instead of a bare this.
    engine::Ref<MapCamera> self(this);
    listener->onDragBegin = [self](engine::Node* node, engine::PointerEventData& data) {
        if (self) self->OnDragBegin(node, data);
    };
    listener->onDrag = [self](engine::Node* node, engine::PointerEventData& data) {
        if (self) self->OnDrag(node, data);
    };
}

void MapCamera::SwitchToPlayerModel() {
    cashPos = glm::vec3(0.0f);
    SetMode(Mode::Player);
}

void MapCamera::SwitchToDragModel() {
    SetMode(Mode::Drag);
}

void MapCamera::SwitchToIndexModel(const glm::vec3& pos, Action arrived) {
    indexTargetPos = pos;
    // Replaces the callback of a journey still under way; that earlier one is dropped without
    // being called.
    arrivedCallback = std::move(arrived);
    SetMode(Mode::Index);
}

engine::Rect MapCamera::ComputeArea() {
    TMapEdit::GridInformation* grid = gridInformation.Get();
    if (grid == nullptr || grid->LogicLayer() == nullptr) return {};
    const auto bounds = grid->GetMapBoundsWorldPos();
    mapWidth = bounds[2].x - bounds[0].x;
    mapHeight = bounds[2].z - bounds[0].z;
    return CameraArea(bounds[0], bounds[2], mapOutOffset, cameraOffset);
}

glm::vec3 MapCamera::Clamp(const glm::vec3& p) {
    const engine::Rect area = Area();
    float x = p.x + cameraOffset.x;
    if (x < area.x) x = area.x;
    if (x > area.x + area.width) x = area.x + area.width;
    float z = p.z + cameraOffset.y;
    if (z < area.y) z = area.y;
    if (z > area.y + area.height) z = area.y + area.height;
    return {x, sceneOffsetY + cameraHeight, z};
}

glm::vec3 MapCamera::TargetPoint(bool updatePlayerPos) {
    engine::Node* player = playerGo.Get();
    if (player == nullptr) return Clamp(GetTransform().Position());
    const glm::vec3 at = player->GetTransform().Position();
    if (updatePlayerPos) playerPos = at;
    // The height given here has no effect, as Clamp sets y itself.
    return Clamp({at.x, sceneOffsetY + cameraHeight, at.z});
}

void MapCamera::RunStep(Mode mode, float deltaTime) {
    switch (mode) {
        case Mode::Player:
            PlayerStep(deltaTime);
            break;
        case Mode::Drag:
            DragStep(deltaTime);
            break;
        case Mode::Index:
            IndexStep(deltaTime);
            break;
    }
}

bool MapCamera::StepToward(const glm::vec3& t, float deltaTime, glm::vec3& next) const {
    const glm::vec3 from = GetTransform().Position();
    const float step = camSpeed * deltaTime;
    const glm::vec3 toward = t - from;
    const float distance = glm::length(toward);
    // Taking t directly when it is within one step prevents overshooting, and also avoids dividing
    // by a zero distance when already there.
    next = distance <= step ? t : from + toward / distance * step;
    // Can be true while next is still short of t: at speed 10 and a 0.02 s frame the step is 0.2,
    // so from 0.3 away the move leaves 0.1 and counts as arrived.
    return next == t || glm::length(t - next) < step;
}

void MapCamera::PlayerStep(float deltaTime) {
    const glm::vec3 t = TargetPoint(FollowUpdatesPlayerPos());
    glm::vec3 next;
    GetTransform().SetPosition(StepToward(t, deltaTime, next) ? t : next);
}

void MapCamera::DragStep(float deltaTime) {
    // The pointer's vertical movement is in dragOffset.y and maps to world z. Subtracting moves
    // the camera against the drag.
    visualDragTarget -= glm::vec3(dragOffset.x, 0.0f, dragOffset.y);
    GetTransform().SetPosition(Clamp(visualDragTarget));
    // Guards the divisions below; the replacement value is stored and stays in force for later
    // frames.
    if (slowDownTime == 0.0f) slowDownTime = 1.0f;
    // With a glide time of 0.2 and a 0.02 s frame, a tenth of the offset is lost.
    dragOffset -= dragOffset * deltaTime / slowDownTime;
    // Only a frame longer than the glide time ends it: the offset otherwise shrinks toward zero for ever.
    if (glm::length(dragOffset) < glm::length(dragOffset * deltaTime / slowDownTime))
        dragOffset = glm::vec3(0.0f);
    // Moves the reference point each step, so the next OnDrag measures only the pointer travel
    // since this frame.
    cashPos = Pointer();
}

void MapCamera::IndexStep(float deltaTime) {
    const glm::vec3 t = Clamp({indexTargetPos.x, GetTransform().Position().y, indexTargetPos.z});
    glm::vec3 next;
    const bool arrived = StepToward(t, deltaTime, next);
    GetTransform().SetPosition(next);
    if (!arrived) return;
    // The arrival is told before the camera is put on the point, once.
    if (arrivedCallback) {
        // Moved out and cleared before the call, so the callback can start another journey with
        // its own callback without losing it. The mode stays Index after arrival, and clearing
        // keeps later frames from reporting again.
        Action callback = std::move(arrivedCallback);
        arrivedCallback = nullptr;
        callback();
    }
    GetTransform().SetPosition(t);
}

void MapCamera::OnDragBegin(engine::Node* /*node*/, engine::PointerEventData& /*eventData*/) {
    SetMode(Mode::Drag);
    // Takes the offset out because DragStep's Clamp adds it back; otherwise the camera would jump
    // by the offset when a drag starts.
    visualDragTarget = GetTransform().Position() - glm::vec3(cameraOffset.x, 0.0f, cameraOffset.y);
    cashPos = Pointer();
}

void MapCamera::OnDrag(engine::Node* /*node*/, engine::PointerEventData& /*eventData*/) {
    // Scales pixels to world units: 100 pixels at sensitivity 3 give 0.3. The value replaces the
    // previous offset instead of adding to it.
    dragOffset = (Pointer() - cashPos) * 0.001f * dragSensitivity;
    if (onDrag) onDrag();
}

}  // namespace QV::NR::detail
