/*
 * Keeps the raid camera on the player unless something else has been asked for. Init binds the
 * grid, player and drag area and places the camera; each late step then compares the followed
 * position with the one from the frame before. A change ends a drag and resumes following, while a
 * journey to a point is left to continue.
 */
#include "map/camera/RaidCameraController.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace QV::NR {

void RaidCameraController::OnStart() {
    updates = {[this](float dt) { RunStep(Mode::Player, dt); }, [this](float dt) { RunStep(Mode::Drag, dt); },
               [this](float dt) { RunStep(Mode::Index, dt); }};
}

glm::vec3 RaidCameraController::Followed() const {
    const engine::Node* player = playerGo.Get();
    return (player != nullptr ? player : GetNode())->GetTransform().Position();
}

void RaidCameraController::OnLateStep() {
    if (!isInit) return;
    const glm::vec3 p = Followed();
    if (p != playerPos && mode_ != Mode::Index) SwitchToPlayerModel();
    // With no mode chosen yet, following the player is the default.
    const auto& step = updates[static_cast<size_t>(mode_.value_or(Mode::Player))];
    if (step) step(static_cast<float>(engine::Time::DeltaTime()));
    // Stored after the comparison above, so the next frame can detect movement.
    playerPos = p;
}

void RaidCameraController::Init(TMapEdit::GridInformation* grid, engine::Node* player, engine::Node* drag,
                                float offsetY) {
    if (grid == nullptr) {
        engine::Log::Error("gridInformation 不能为空");
        return;
    }
    if (player == nullptr) engine::Log::Error("playerGo 为空");
    sceneOffsetY = offsetY;
    isInit = true;
    gridInformation = grid;
    playerGo = player;
    mapWidth = static_cast<float>(grid->width);
    mapHeight = static_cast<float>(grid->height);
    camera = GetNode()->GetComponent<engine::Camera>();
    // Starting from the player's current position keeps the first late step from taking it for a
    // movement.
    playerPos = player != nullptr ? player->GetTransform().Position() : glm::vec3(0.0f);
    cashPos = glm::vec3(0.0f);
    dragOffset = glm::vec3(0.0f);
    if (engine::Camera* cam = camera.Get()) {
        cam->SetOrthographic(false);
        cam->SetFieldOfView(25.0f);
    }
    GetTransform().SetEulerAngles(cameraRotation);
    GetTransform().SetPosition(TargetPoint(false));
    SetDragArea(drag);
}

}  // namespace QV::NR
