#pragma once
// The raid map's twin of the hex camera: it starts following the player, comes back to it whenever the
// player moves outside INDEX mode, recomputes the area at every clamp, and prepares a perspective camera of
// its own in Init. Nothing in the client calls it; scripts do not see it. Main thread only.

#include <array>
#include <functional>

#include "map/camera/MapCamera.h"

namespace QV::NR {

class RaidCameraController : public detail::MapCamera {
  public:
    enum class CameraState : int32_t { PLAYER = 0, DRAG = 1, INDEX = 2 };

    RaidCameraController() { SetMode(Mode::Player); }
    void OnStart() override;
    void OnLateStep() override;

    // No grid: logged, nothing else. No player: logged, and the camera follows its own object.
    void Init(TMapEdit::GridInformation* grid, engine::Node* player, engine::Node* drag, float sceneOffsetY);
    // Only stored.
    void SetCameraOffset(const glm::vec2& offset) { cameraOffset = offset; }
    void SetCameraRotation(const glm::vec3& eulerDegrees) { cameraRotation = eulerDegrees; }
    void SetCameraHeight(float height) { cameraHeight = height; }

    CameraState State() const { return static_cast<CameraState>(mode_ ? static_cast<int>(*mode_) : 0); }

    std::array<std::function<void(float)>, 3> updates;

  protected:
    engine::Rect Area() override { return ComputeArea(); }
    bool FollowUpdatesPlayerPos() const override { return false; }

  private:
    glm::vec3 Followed() const;
};

}  // namespace QV::NR
