/*
 * Connects the quality picker to the engine in two steps. The button methods send levels 0 to 2 to
 * QualityManager, which stores the level and calls one setting method on its registered target;
 * the setting methods write an index of the engine's quality table.
 */
#include "frame/presentation/FPSHelper.h"

#include "engine/core/Time.h"
#include "engine/render/Quality.h"
#include "frame/presentation/QualityManager.h"

namespace QV {

void FPSHelper::OnStart() {
    lastInterval = static_cast<float>(engine::Time::RealtimeSinceStartup());
    frames = 0;
    fontStyle = engine::GUIStyle{false, {1.0f, 0.0f, 0.0f, 1.0f}, 24};
}

void FPSHelper::LowQuality() {
    QualityManager::Instance().ChangeQualityLevel(0);
}
void FPSHelper::MiddleQuality() {
    QualityManager::Instance().ChangeQualityLevel(1);
}
void FPSHelper::HighQuality() {
    QualityManager::Instance().ChangeQualityLevel(2);
}

void FPSHelper::LowQualitySetting() {
    engine::QualitySettings::SetQualityLevel(0);
}
// Levels and table entries differ: with this object as the target, MiddleQuality passes level 1
// and ends here with entry 2.
void FPSHelper::MiddleQualitySetting() {
    engine::QualitySettings::SetQualityLevel(2);
}
void FPSHelper::HighQualitySetting() {
    engine::QualitySettings::SetQualityLevel(4);
}
void FPSHelper::SuperQualitySetting() {
    engine::QualitySettings::SetQualityLevel(5);
}

}  // namespace QV
