/*
 * Builds GL-style projections, adapts them to the current device's clip space by rewriting matrix
 * rows, and converts sRGB colours to linear one channel at a time.
 */
#include "engine/render/GpuMath.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include "engine/native/SystemInfo.h"

namespace engine {

glm::mat4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    // The depth remapping in GetGPUProjectionMatrix expects -1 to 1 here, so glm must not be set
    // to zero-to-one clip depth.
    return glm::ortho(left, right, bottom, top, zNear, zFar);
}

glm::mat4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
    return glm::perspective(glm::radians(fovYDegrees), aspect, zNear, zFar);
}

glm::mat4 GL::GetGPUProjectionMatrix(const glm::mat4& projection, bool renderIntoTexture) {
    // One copy supplies both the API and the depth direction, so they cannot come from different
    // Set calls.
    const SystemFacts facts = SystemInfo::Current();
    switch (facts.GraphicsApi()) {
        case GraphicsDeviceType::Null:
        case GraphicsDeviceType::OpenGLES2:
        case GraphicsDeviceType::OpenGLES3:
            return projection;
        default:
            break;
    }
    glm::mat4 out = projection;
    // Rows are read across columns: out[c][r] is row r of column c.
    for (int c = 0; c < 4; ++c) {
        if (renderIntoTexture) out[c][1] = -projection[c][1];
        // z' = (z + w) / 2 maps -1..1 to 0..1; reversed, z' = (w - z) / 2 maps it to 1..0.
        out[c][2] = facts.usesReversedZBuffer ? 0.5f * (projection[c][3] - projection[c][2])
                                              : 0.5f * (projection[c][2] + projection[c][3]);
    }
    return out;
}

float Mathf::GammaToLinearSpace(float value) {
    // The linear part also takes negative input, which pow with exponent 2.4 would turn into NaN.
    // An input of 0.5 takes the curve and gives about 0.214.
    if (value <= 0.04045f) return value / 12.92f;
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

glm::vec4 ToLinear(glm::vec4 colour) {
    return {Mathf::GammaToLinearSpace(colour.r), Mathf::GammaToLinearSpace(colour.g),
            Mathf::GammaToLinearSpace(colour.b), colour.a};
}

}  // namespace engine
