#pragma once
// Matrix and colour helpers of the render pipeline: column-major GL-convention projections, the projection a
// graphics API really uses, and sRGB to linear colour.

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace engine {

class Matrix4x4 {
  public:
    // Clip depth -1 (near) to 1 (far), looking down -z.
    static glm::mat4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    // fovY in degrees.
    static glm::mat4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
};

class GL {
  public:
    // The GL-convention projection as the device's API takes it: unchanged on GL-like APIs; on the others
    // depth 0..1 (1..0 with a reversed depth buffer) and, drawing into a texture, y flipped.
    static glm::mat4 GetGPUProjectionMatrix(const glm::mat4& projection, bool renderIntoTexture);
};

class Mathf {
  public:
    // The sRGB transfer curve: c / 12.92 up to 0.04045, else ((c + 0.055) / 1.055)^2.4.
    static float GammaToLinearSpace(float value);
};

// A colour's rgb through GammaToLinearSpace; alpha stays.
glm::vec4 ToLinear(glm::vec4 colour);

}  // namespace engine
