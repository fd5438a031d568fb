#pragma once
// One hidden material per shader slot of the data asset, made by the pass that owns the library and
// destroyed with Cleanup. A missing shader is logged and leaves its slot empty; an unsupported one leaves it
// empty silently.

#include <memory>
#include <string_view>

#include "engine/render/Material.h"
#include "render/post/AdditionalPostProcessData.h"

namespace QV::NR {

class AdditionalMaterialLibrary {
  public:
    explicit AdditionalMaterialLibrary(const AdditionalPostProcessData& data);
    ~AdditionalMaterialLibrary();
    AdditionalMaterialLibrary(const AdditionalMaterialLibrary&) = delete;
    AdditionalMaterialLibrary& operator=(const AdditionalMaterialLibrary&) = delete;

    engine::Material* gaussianBlur() const { return slots_[0].get(); }
    engine::Material* bloomLayered() const { return slots_[1].get(); }
    engine::Material* gaussianDepthOfField() const { return slots_[2].get(); }
    engine::Material* bokehDepthOfField() const { return slots_[3].get(); }
    engine::Material* uber() const { return slots_[4].get(); }
    engine::Material* depthHeightFog() const { return slots_[5].get(); }
    engine::Material* screenSpaceAO() const { return slots_[6].get(); }
    engine::Material* qvCopyDepth() const { return slots_[7].get(); }
    engine::Material* subpixelMorphologicalAntialiasing() const { return slots_[8].get(); }

    // Destroys every material made; Refs to them read empty afterwards.
    void Cleanup();

  private:
    static std::unique_ptr<engine::Material> Load(engine::Shader* shader, std::string_view slot);
    std::unique_ptr<engine::Material> slots_[9];
};

}  // namespace QV::NR
