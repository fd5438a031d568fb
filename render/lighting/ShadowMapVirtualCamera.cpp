/*
 * Derives the light's view and projection matrices from the component's transform and fields on
 * each call, so a changed field shows in the next result without a refresh step.
 */
#include "render/lighting/ShadowMapVirtualCamera.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Transform.h"
#include "engine/render/GpuMath.h"

namespace QV::NR {

glm::mat4 ShadowMapVirtualCamera::LocalToWorldMatrix() const {
    return GetTransform().LocalToWorld();
}

glm::vec3 ShadowMapVirtualCamera::LightDir() const {
    return GetTransform().Forward();
}

glm::mat4 ShadowMapVirtualCamera::GetViewMatrix() const {
    if (!enableOrthographic) return glm::mat4(1.0f);
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * GetTransform().WorldToLocal();
}

glm::mat4 ShadowMapVirtualCamera::GetProjectionMatrix() const {
    return engine::Matrix4x4::Ortho(-halfSize.x, halfSize.x, -halfSize.y, halfSize.y, nearPlane, farPlane);
}

void ShadowMapVirtualCamera::OnEnable() {
    // A stored 40 becomes 30 and a stored 10 becomes 25; a value written later stays as it is
    // until the next enable.
    farPlane = std::clamp(farPlane, 25.0f, 30.0f);
}

}  // namespace QV::NR
