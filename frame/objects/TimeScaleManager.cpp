/*
 * Hands shaders the unscaled clock as a global float, refreshed only when SetShaderUnscaleTime is
 * called.
 */
#include "frame/objects/TimeScaleManager.h"

#include "engine/core/Time.h"
#include "engine/render/Rendering.h"

namespace QV {

void TimeScaleManager::SetShaderUnscaleTime(bool reset) {
    engine::Shader::SetGlobalFloat("UnscaleTime",
                                   reset ? 0.0f : static_cast<float>(engine::Time::UnscaledTime()));
}

}  // namespace QV
