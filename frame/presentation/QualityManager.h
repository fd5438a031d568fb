#pragma once
// Picks a device performance level from the device facts or the player's stored choice and hands it to a
// quality-settings target; also the frame rate and the render scale. One per process, main thread only.

#include <string_view>

#include "engine/core/Object.h"
#include "frame/presentation/IQualitySettings.h"

namespace QV {

class QualityManager {
  public:
    enum class DevicePerformanceLevel { Low = 0, Middle = 1, High = 2, Super = 3 };

    static constexpr std::string_view DeviceQualityLevelInitSettingsKey = "QV.RenderQuality.Init";
    static constexpr std::string_view DeviceQualityLevelSettingsKey = "QV.RenderQuality.Level";

    static QualityManager& Instance();

    // Keeps the target (not owned: a target that is an engine object is dropped once destroyed) and applies
    // the start level: the stored choice, or Middle, once a first start has applied the detected level.
    void InitQualityLevel(IQualitySettings* qualitySettings);
    void ChangeQualityLevelBaseDevicePerformance();
    // Stores the level as the player's choice, saves the preferences, applies it.
    void ChangeQualityLevel(int performanceLevel);
    // 0 low, 2 high, 3 super, anything else middle; nothing without a live target.
    void ApplyQualitySettings(int performanceLevel);

    // The engine's target frame rate, clamped to 30..60.
    void SetFrameRate(int fps);
    // With `autoScale`, target / screen width clamped to min..max, else min; truncated to two decimals.
    void ChangeRenderScale(float minRenderScale, float maxRenderScale, bool autoScale, int target);

    // Logs the device facts, then decides from them; never Super.
    int GetDevicePerformanceLevel();

    // Forgets the target (tests).
    void Reset();

  private:
    IQualitySettings* qualitySettings = nullptr;
    engine::Ref<engine::Object> targetObject_;  // set when the target is an engine object
    bool targetIsObject_ = false;
};

}  // namespace QV
