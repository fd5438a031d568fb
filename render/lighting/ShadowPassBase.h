#pragma once
// What the main-light shadow passes share: the light camera's matrices, the world-to-shadow transform, the
// bias rule, the caster constants, drawing the casters and the resolution rule. Main thread only.

#include <stdexcept>
#include <string>
#include <string_view>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "engine/render/PipelineHost.h"
#include "render/lighting/ShadowMapVirtualCamera.h"

namespace engine {
class SettingsObject;
}

namespace QV::NR {

// Shadow-map sizes; any other value reads as 1024.
enum class TextureSize { Size_512 = 0, Size_1024 = 1, Size_2048 = 2, Size_4096 = 3 };
int ResolutionOf(TextureSize size);

// Reads of a pipeline file's feature settings; a missing key keeps the value. "layers" is a list of layer
// names (unknown ones add nothing).
bool ReadLayers(const engine::SettingsObject& settings, std::string_view key, int& mask, std::string* error);
bool ReadFloat(const engine::SettingsObject& settings, std::string_view key, float& out, std::string* error);
bool ReadTextureSize(const engine::SettingsObject& settings, std::string_view key, TextureSize& out,
                     std::string* error);

// The missing-argument error of a clean-up called without a command buffer.
class ArgumentNullException : public std::invalid_argument {
  public:
    explicit ArgumentNullException(std::string_view paramName);
    const std::string& ParamName() const { return paramName_; }

  private:
    std::string paramName_;
};

class ShadowPassBase : public engine::ScriptableRenderPass {
  public:
    std::string_view PassName() const override { return profilingSampler; }

    int shadowResolution = 1024;
    engine::Ref<ShadowMapVirtualCamera> m_virtualCamera;
    glm::mat4 m_viewMatrix{1.0f};
    glm::mat4 m_projectionMatrix{1.0f};
    glm::mat4 m_MainLightWorldToShadowMatrix{1.0f};
    std::string_view profilingSampler;

    // T x P x V with T mapping clip space to texture space.
    static glm::mat4 GetShadowTransform(const glm::mat4& proj, const glm::mat4& view);
    // (-s x depthBias, -s x normalBias, 0, 0), s the light frustum's width over the resolution; zero with the
    // warning for a light that is not directional.
    glm::vec4 GetShadowBias(const glm::mat4& proj, int resolution, float depthBias, float normalBias) const;

  protected:
    explicit ShadowPassBase(std::string_view sampler);

    // Takes CurrentInstance and checks the light; false when there is no light camera or no light. Warns
    // for a light that is not directional.
    bool TakeLightCamera(bool needUseVSM);
    // View, projection and world-to-shadow from the light camera; the projection's third row negated first
    // when asked and the device uses a reversed depth buffer.
    void ComputeMatrices(bool reversedDepthRule);
    void SetupShadowCasterConstantBuffer(engine::CommandBuffer& cmd, glm::vec4 bias) const;
    // Viewport and scissor over the map less a 4-texel border, the light's matrices, the casters drawn from
    // the camera's own culling. restoreCamera: then the camera's viewport and matrices again.
    void RenderShadowTexture(engine::ScriptableRenderContext& context, engine::CommandBuffer& cmd,
                             engine::RenderingData& data, const engine::DrawingSettings& drawing,
                             const engine::FilteringSettings& filtering, bool restoreCamera) const;

    // Property ids, resolved once.
    const int shadowBiasId_;
    const int lightDirectionId_;
    const int worldToShadowId_;
    const int shadowColorId_;
    const int mixedLightId_;
    const int shadowParamsId_;
    const int shadowmapSizeId_;
    const int shadowOffsetIds_[4];
};

}  // namespace QV::NR
