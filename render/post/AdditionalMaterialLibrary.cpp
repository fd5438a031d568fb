/*
 * Builds the materials once at construction, in a fixed slot order, and hands them out as raw
 * pointers that are null when a shader could not be used. Callers have to test for null before
 * they draw.
 */
#include "render/post/AdditionalMaterialLibrary.h"

#include <string>

#include "engine/core/Log.h"

namespace QV::NR {

AdditionalMaterialLibrary::AdditionalMaterialLibrary(const AdditionalPostProcessData& data) {
    const AdditionalPostProcessData::ShaderResources& s = data.shaders;
    // The order here, in kSlots and in the indices of the header's accessors must match; a
    // mismatch would hand an effect the wrong material or log the wrong name.
    engine::Shader* const shaders[9] = {
        s.gaussianBlur,      s.bloomLayered, s.gaussianDepthOfField,
        s.bokehDepthOfField, s.uber,         s.depthHeightFog,
        s.screenSpaceAO,     s.qvCopyDepth,  s.subpixelMorphologicalAntialiasingPS};
    static constexpr std::string_view kSlots[9] = {
        "gaussianBlur",      "bloomLayered", "gaussianDepthOfField",
        "bokehDepthOfField", "uber",         "depthHeightFog",
        "screenSpaceAO",     "qvCopyDepth",  "subpixelMorphologicalAntialiasing"};
    for (size_t i = 0; i < 9; ++i) slots_[i] = Load(shaders[i], kSlots[i]);
}

AdditionalMaterialLibrary::~AdditionalMaterialLibrary() = default;

std::unique_ptr<engine::Material> AdditionalMaterialLibrary::Load(engine::Shader* shader,
                                                                  std::string_view slot) {
    if (shader == nullptr) {
        engine::Log::Error(
            "Missing shader. " + std::string(slot) +
            " render pass will not execute. Check for missing reference in the renderer resources.");
        return nullptr;
    }
    if (!shader->IsSupported()) return nullptr;
    auto material = std::make_unique<engine::Material>("Hidden/" + shader->Name(), shader->Name());
    material->SetShader(shader);
    return material;
}

void AdditionalMaterialLibrary::Cleanup() {
    // Empty slots are skipped, so a second call does nothing.
    for (auto& slot : slots_) {
        if (slot) slot->DestroyAsset();
        slot.reset();
    }
}

}  // namespace QV::NR
