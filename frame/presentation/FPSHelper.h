#pragma once
// The quality-settings target of a scene: maps each performance level to an entry of the engine's quality
// table, and offers the three buttons of the quality picker.

#include "engine/core/Component.h"
#include "engine/ui/GUIStyle.h"
#include "frame/presentation/IQualitySettings.h"

namespace QV {

class FPSHelper : public engine::Component, public IQualitySettings {
  public:
    int fpsTarget = 60;
    float updateInterval = 0.5f;  // seconds
    float lastInterval = 0.0f;
    int frames = 0;
    float fps = 0.0f;
    engine::GUIStyle fontStyle;

    void OnStart() override;

    void LowQuality();
    void MiddleQuality();
    void HighQuality();

    void LowQualitySetting() override;     // quality entry 0
    void MiddleQualitySetting() override;  // 2
    void HighQualitySetting() override;    // 4
    void SuperQualitySetting() override;   // 5
};

}  // namespace QV
