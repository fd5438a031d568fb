#pragma once
// The view of the shared render node's current camera, as the interface render pass reads it. Copied whole.

#include <cstdint>

#include <glm/mat4x4.hpp>

namespace QV::NR {

struct VirtualCameraData {
    int32_t RenderID = 0;  // the instance id of the copy (or object) that owns the current camera
    glm::mat4 ViewMatrix{1.0f};
    glm::mat4 ProjectionMatrix{1.0f};
    float NearClipPlane = 0.0f;
    float FarClipPlane = 0.0f;
    float InvFar = 0.0f;  // 0 when the far plane is about 0
};

}  // namespace QV::NR
