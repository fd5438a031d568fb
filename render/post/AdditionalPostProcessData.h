#pragma once
// The data asset of the additional post stack: the shaders its effects draw with and the SMAA look-up
// textures. Shaders belong to the engine's shader table, which outlives the data.

#include "engine/core/Object.h"
#include "engine/render/Rendering.h"

namespace QV::NR {

class AdditionalPostProcessData {
  public:
    struct ShaderResources {
        engine::Shader* gaussianBlur = nullptr;
        engine::Shader* bloomLayered = nullptr;
        engine::Shader* gaussianDepthOfField = nullptr;
        engine::Shader* bokehDepthOfField = nullptr;
        engine::Shader* uber = nullptr;
        engine::Shader* depthHeightFog = nullptr;
        engine::Shader* screenSpaceAO = nullptr;
        engine::Shader* qvCopyDepth = nullptr;
        engine::Shader* subpixelMorphologicalAntialiasingPS = nullptr;
    };
    struct TextureResources {
        engine::Ref<engine::BaseTexture> smaaAreaTex;
        engine::Ref<engine::BaseTexture> smaaSearchTex;
    };
    ShaderResources shaders;
    TextureResources textures;
};

}  // namespace QV::NR
