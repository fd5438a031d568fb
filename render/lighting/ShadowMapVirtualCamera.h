#pragma once
// The scene's virtual light camera: its transform is an orthographic light camera and its fields hold every
// shadow parameter of the scene. The shadow passes render from CurrentInstance. Main thread only.

#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/render/Lighting.h"

namespace QV::NR {

class ShadowMapVirtualCamera : public engine::Component {
  public:
    engine::Ref<engine::Light> directionLight;
    bool enableFollowLight = false;  // kept with the scene; nothing reads it
    bool enableOrthographic = true;
    glm::vec2 halfSize{5.0f, 5.0f};
    float nearPlane = 0.1f;
    float farPlane = 25.0f;
    float ahdIntensity = 1.0f;
    float shadowStrength = 1.0f;
    glm::vec4 shadowColor{1.0f, 1.0f, 1.0f, 1.0f};
    float shadowForMixedLight = 0.5f;
    float shadowForMixedLightCheck = 0.5f;
    float shadowForMixedLightFactor = 1.0f;
    bool useVSM = true;
    float depthBias2 = 1.0f;   // texels
    float normalBias2 = 1.0f;  // texels
    float vsmExpansion = 0.3f;
    float Softness = 1.0f;
    float lightVirtualSize = 4.0f;
    float blurRadius = 0.0f;
    int32_t blurIterations = 2;
    bool softnessShadow = false;
    uint32_t renderingLayerMask = 0xFFFFFFFFu;
    bool usePlanarShadow = false;
    float groundHeight = 0.0f;
    float planarShadowFade = 1.0f;
    bool isRealTimeDebug = false;
    glm::vec4 iblDiffuseColor{0.0f, 0.0f, 0.0f, 1.0f};

    // The light camera every shadow pass renders from; null at start and once it is destroyed.
    static ShadowMapVirtualCamera* CurrentInstance() { return current_.Get(); }
    static void SetCurrentInstance(ShadowMapVirtualCamera* camera) { current_ = camera; }

    glm::mat4 LocalToWorldMatrix() const;
    // The transform's forward direction.
    glm::vec3 LightDir() const;
    // Identity when enableOrthographic is off; else the world-to-local matrix with z flipped (view space
    // looks down -z while the light camera looks down its local +z).
    glm::mat4 GetViewMatrix() const;
    // GL-convention orthographic matrix over the half size and the planes.
    glm::mat4 GetProjectionMatrix() const;

  protected:
    // farPlane is clamped into [25, 30] each time the component is enabled.
    void OnEnable() override;

  private:
    static inline engine::Ref<ShadowMapVirtualCamera> current_;
};

QV_DESCRIBE(ShadowMapVirtualCamera, directionLight, enableFollowLight, enableOrthographic, halfSize,
            nearPlane, farPlane, ahdIntensity, shadowStrength, shadowColor, shadowForMixedLight,
            shadowForMixedLightCheck, shadowForMixedLightFactor, useVSM, depthBias2, normalBias2,
            vsmExpansion, Softness, lightVirtualSize, blurRadius, blurIterations, softnessShadow,
            renderingLayerMask, usePlanarShadow, groundHeight, planarShadowFade, isRealTimeDebug,
            iblDiffuseColor)

}  // namespace QV::NR
