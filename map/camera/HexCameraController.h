#pragma once
// Moves the world map's camera over a hex map in one of three modes: following a player object, gliding
// after the player's drags, or travelling to a point and reporting arrival; always clamped to the map's
// bounds widened by margins and shifted by an offset, at a fixed height. Main thread only.

#include <array>
#include <functional>

#include "engine/core/Describe.h"
#include "map/camera/MapCamera.h"

namespace QV::NR {

class HexCameraController : public detail::MapCamera {
  public:
    enum class CameraState : int32_t { NONE = 0, PLAYER = 1, DRAG = 2, INDEX = 3 };

    void OnCreate() override;
    void OnStart() override;
    void OnLateStep() override;

    // No grid: logged, nothing else. Otherwise the camera is initialised in mode NONE.
    void Init(TMapEdit::GridInformation* grid, float sceneOffsetY);
    void InitCamera(engine::Camera* /*camera*/) {}
    // Stores the offset, moves the camera to the target point (clamped by the area held so far), then
    // recomputes the area.
    void SetCameraOffset(const glm::vec2& offset);
    void SetCameraRotation(const glm::vec3& eulerDegrees);
    void SetCameraHeight(float height);
    void InitCameraArea();
    void SetCameraArea(const engine::Rect& area) { cameraArea = area; }
    // None: nothing. Otherwise follows it, starting on the target point.
    void SetFollowPlayer(engine::Node* player);

    CameraState State() const {
        return mode_ ? static_cast<CameraState>(static_cast<int>(*mode_) + 1) : CameraState::NONE;
    }

    engine::Rect cameraArea;
    // The per-mode steps PLAYER, DRAG, INDEX, built when the component starts.
    std::array<std::function<void(float)>, 3> updates;

  protected:
    engine::Rect Area() override { return cameraArea; }
};

// Scene files give the tuning values.
constexpr auto qvDescribeFields(HexCameraController*) {
    using H = HexCameraController;
    return std::make_tuple(engine::MakeField("camSpeed", &H::camSpeed),
                           engine::MakeField("camSize", &H::camSize),
                           engine::MakeField("slowDownTime", &H::slowDownTime),
                           engine::MakeField("mapOutOffset", &H::mapOutOffset),
                           engine::MakeField("cameraRotation", &H::cameraRotation),
                           engine::MakeField("cameraOffset", &H::cameraOffset),
                           engine::MakeField("cameraHeight", &H::cameraHeight),
                           engine::MakeField("dragSensitivity", &H::dragSensitivity));
}
constexpr const char* qvDescribeName(HexCameraController*) {
    return "HexCameraController";
}

}  // namespace QV::NR
