#include "frame/objects/TimeScaleManager.h"

#include "engine/Rendering.h"
#include "engine/Time.h"

namespace QV {

void TimeScaleManager::SetShaderUnscaleTime(bool reset) {
    engine::Shader::SetGlobalFloat("UnscaleTime",
                                   reset ? 0.0f : static_cast<float>(engine::Time::UnscaledTime()));
}

}  // namespace QV
