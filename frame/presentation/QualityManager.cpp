/*
 * Turns a performance level into one call on a quality-settings target that it does not own.
 * InitQualityLevel registers the target and applies a stored or detected level, and
 * ChangeQualityLevel stores a new choice and applies it; both end in ApplyQualitySettings. Frame
 * rate and render scale go straight to the engine and need no target.
 */
#include "frame/presentation/QualityManager.h"

#include <algorithm>

#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/native/SystemInfo.h"
#include "engine/render/Quality.h"
#include "engine/ui/Screen.h"
#include "frame/log/QVLog.h"
#include "frame/util/QVUtility.h"

namespace QV {

using QVFramework::QVUtility;

namespace {
constexpr int kIntelVendorId = 0x8086;
}  // namespace

QualityManager& QualityManager::Instance() {
    static QualityManager instance;
    return instance;
}

void QualityManager::Reset() {
    qualitySettings = nullptr;
    targetObject_ = {};
    targetIsObject_ = false;
}

void QualityManager::InitQualityLevel(IQualitySettings* target) {
    qualitySettings = target;
    auto* object = dynamic_cast<engine::Object*>(target);
    // Kept apart from the reference because an empty targetObject_ alone could mean either a
    // destroyed engine object or a target that never was one.
    targetIsObject_ = object != nullptr;
    targetObject_ = object;
    // The detected level is applied but not stored; only ChangeQualityLevel writes the level key.
    // So a device detected as High starts at 2 the first time and, if no choice is made, at 1 from
    // then on.
    if (engine::Prefs::GetInt(DeviceQualityLevelInitSettingsKey) == 1) {
        ApplyQualitySettings(engine::Prefs::GetInt(DeviceQualityLevelSettingsKey, 1));
        return;
    }
    ApplyQualitySettings(GetDevicePerformanceLevel());
    engine::Prefs::SetInt(DeviceQualityLevelInitSettingsKey, 1);
    engine::Prefs::Save();
}

void QualityManager::ChangeQualityLevelBaseDevicePerformance() {
    // Applies without storing, so a stored choice is back in force at the next start.
    ApplyQualitySettings(GetDevicePerformanceLevel());
}

void QualityManager::ChangeQualityLevel(int performanceLevel) {
    // Stored before it is applied, so the choice persists even when there is no live target.
    engine::Prefs::SetInt(DeviceQualityLevelSettingsKey, performanceLevel);
    engine::Prefs::Save();
    ApplyQualitySettings(performanceLevel);
}

void QualityManager::ApplyQualitySettings(int performanceLevel) {
    // Only engine objects are tracked. Any other target must outlive its registration, or be
    // removed with Reset before it dies.
    if (qualitySettings == nullptr || (targetIsObject_ && !targetObject_)) return;
    switch (performanceLevel) {
        case 0:
            qualitySettings->LowQualitySetting();
            break;
        case 2:
            qualitySettings->HighQualitySetting();
            break;
        case 3:
            qualitySettings->SuperQualitySetting();
            break;
        // Takes level 1 and also values out of range, such as -1 or 7 read from the preferences.
        default:
            qualitySettings->MiddleQualitySetting();
            break;
    }
}

void QualityManager::SetFrameRate(int fps) {
    engine::Application::SetTargetFrameRate(std::clamp(fps, 30, 60));
}

void QualityManager::ChangeRenderScale(float minRenderScale, float maxRenderScale, bool autoScale,
                                       int target) {
    float scale = minRenderScale;
    if (autoScale) {
        const float wanted = static_cast<float>(target) / static_cast<float>(engine::Screen::Width());
        // The lower bound is applied last, so it wins if the two bounds cross.
        scale = std::max(minRenderScale, std::min(wanted, maxRenderScale));
    }
    // Cut, not rounded: target 1280 on a width of 1920 with bounds 0.5 and 1 gives 0.6667, then
    // 66, then 0.66. The cut also applies to minRenderScale when autoScale is off.
    engine::RenderPipeline::SetRenderScale(static_cast<float>(static_cast<int>(scale * 100.0f)) * 0.01f);
    QVLog::Log(QVUtility::Format("====> renderScale : {0}, Screen.width = {1}, Screen.height = {2}",
                                 engine::RenderPipeline::RenderScale(), engine::Screen::Width(),
                                 engine::Screen::Height()));
}

int QualityManager::GetDevicePerformanceLevel() {
    const engine::SystemFacts f = engine::SystemInfo::Current();
    QVLog::Log(QVUtility::Format("{0}, {1}, {2}, {3}", f.systemMemorySize, f.processorCount, f.processorType,
                                 f.processorFrequency));
    QVLog::Log(QVUtility::Format("{0}, {1}, {2}, {3}", f.graphicsDeviceVendorID, f.graphicsMemorySize,
                                 f.graphicsDeviceName, f.graphicsDeviceType));
    QVLog::Log(QVUtility::Format("{0}, {1}, {2}, {3}", f.graphicsDeviceVendor, f.graphicsDeviceVersion,
                                 f.graphicsMultiThreaded, f.graphicsShaderLevel));
    QVLog::Log(QVUtility::Format("{0}, {1}, {2}", f.graphicsDeviceID, f.graphicsUVStartsAtTop,
                                 f.supportsGraphicsFence));
    using L = DevicePerformanceLevel;
    L level = L::Low;
    // These two tests override any amount of memory. Otherwise graphics memory sets the ceiling
    // and system memory may lower it: with 8 processors and no Intel graphics, 4096 and 8192 give
    // High, 4096 and 3000 give Middle, 4096 and 1500 give Low. Graphics memory under 1000 matches
    // no branch and keeps the initial Low.
    if (f.graphicsDeviceVendorID == kIntelVendorId || f.processorCount < 4) {
        level = L::Low;
    } else if (f.graphicsMemorySize >= 4000) {
        level = f.systemMemorySize >= 6000 ? L::High : f.systemMemorySize >= 2000 ? L::Middle : L::Low;
    } else if (f.graphicsMemorySize >= 1000) {
        level = f.systemMemorySize >= 2000 ? L::Middle : L::Low;
    }
    return static_cast<int>(level);
}

}  // namespace QV
