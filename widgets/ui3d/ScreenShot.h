#pragma once
// Captures the screen at the end of a frame and runs it through alternating horizontal and vertical passes
// into a half-size texture. Outside any namespace, as scripts name it. Main thread only.

#include <array>
#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class Material;
class RenderTexture;
class Texture;
}  // namespace engine

class ScreenShot : public engine::Component {
  public:
    static constexpr const char* kHorizontalPass = "material/screen_shoot_mat_h";
    static constexpr const char* kVerticalPass = "material/screen_shoot_mat_v";

    ScreenShot();
    ~ScreenShot() override;

    // The screen's pixels, made on the first frame.
    std::unique_ptr<engine::Texture> texture;
    // The result: given by InitRT or made at the first capture (then kept here).
    engine::Ref<engine::RenderTexture> screenShotTexture;
    std::array<engine::Ref<engine::Material>, 6> screenProcessMaterials;

    void InitRT(engine::RenderTexture* result) { screenShotTexture = result; }
    // Starts one capture; the callback, when given, runs once with the result filled.
    void TryScreenShot(std::function<void()> callback = nullptr);

    void OnStart() override;

  private:
    engine::Routine Capture(std::function<void()> callback);
    std::unique_ptr<engine::RenderTexture> ownResult_;
};
QV_DESCRIBE_EMPTY(ScreenShot)
