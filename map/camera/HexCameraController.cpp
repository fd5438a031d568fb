/*
 * Runs the shared camera steps for the hex map, one per frame, picked by the current mode. Init
 * must supply a grid first, and a mode must then be chosen, before the late step moves anything.
 * Clamping uses the stored cameraArea, so new margins from SetCameraParams take effect only after
 * InitCameraArea or another recomputation.
 */
#include "map/camera/HexCameraController.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace QV::NR {

void HexCameraController::OnCreate() {
    camera = GetNode()->GetComponent<engine::Camera>();
}

void HexCameraController::OnStart() {
    // The late step indexes this list with the Mode value, so the order must stay Player 0, Drag
    // 1, Index 2.
    updates = {[this](float dt) { RunStep(Mode::Player, dt); }, [this](float dt) { RunStep(Mode::Drag, dt); },
               [this](float dt) { RunStep(Mode::Index, dt); }};
}

void HexCameraController::OnLateStep() {
    if (!isInit || !mode_) return;
    const auto& step = updates[static_cast<size_t>(*mode_)];
    if (step) step(static_cast<float>(engine::Time::DeltaTime()));
}

void HexCameraController::Init(TMapEdit::GridInformation* grid, float offsetY) {
    if (grid == nullptr) {
        engine::Log::Error("gridInformation 不能为空");
        return;
    }
    gridInformation = grid;
    isInit = true;
    sceneOffsetY = offsetY;
    mapWidth = static_cast<float>(grid->width);
    mapHeight = static_cast<float>(grid->height);
    cashPos = glm::vec3(0.0f);
    dragOffset = glm::vec3(0.0f);
    mode_.reset();
    // Last on purpose: with a logic layer present, this replaces the grid's width and height
    // stored above with the extents of its world bounds.
    cameraArea = ComputeArea();
}

void HexCameraController::SetCameraOffset(const glm::vec2& offset) {
    cameraOffset = offset;
    GetTransform().SetPosition(TargetPoint(true));
    cameraArea = ComputeArea();
}

void HexCameraController::SetCameraRotation(const glm::vec3& eulerDegrees) {
    cameraRotation = eulerDegrees;
    GetTransform().SetEulerAngles(eulerDegrees);
}

void HexCameraController::SetCameraHeight(float height) {
    cameraHeight = height;
    GetTransform().SetPosition(TargetPoint(true));
}

void HexCameraController::InitCameraArea() {
    cameraArea = ComputeArea();
}

void HexCameraController::SetFollowPlayer(engine::Node* player) {
    if (player == nullptr) return;
    playerGo = player;
    playerPos = player->GetTransform().Position();
    SetMode(Mode::Player);
    GetTransform().SetPosition(TargetPoint(true));
}

}  // namespace QV::NR
