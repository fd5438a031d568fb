/*
 * Stores the named values, keywords, tags and pass switches of a material and answers lookups with
 * a fallback when a name is missing. Material passes property reads and writes to its
 * MaterialProperties and counts the writes. Queue and tag lookups try the material's own setting
 * first, then its shader, then a fixed default.
 */
#include "engine/render/Material.h"

#include <utility>

#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"

namespace engine {

float MaterialProperties::GetFloat(std::string_view name) const {
    auto it = floats_.find(name);
    return it != floats_.end() ? it->second : 0.0f;
}

glm::vec4 MaterialProperties::GetVector(std::string_view name) const {
    auto it = vectors_.find(name);
    return it != vectors_.end() ? it->second : glm::vec4(0.0f);
}

// Setting null keeps the entry, so HasTexture still answers true while GetTexture returns null.
void MaterialProperties::SetTexture(std::string_view name, Texture* texture) {
    textures_[std::string(name)] = texture;
}

Texture* MaterialProperties::GetTexture(std::string_view name) const {
    auto it = textures_.find(name);
    return it != textures_.end() ? it->second.Get() : nullptr;
}

void MaterialProperties::SetFloatArray(std::string_view name, std::span<const float> values) {
    auto it = arrays_.find(name);
    if (it == arrays_.end()) it = arrays_.emplace(std::string(name), std::vector<float>()).first;
    it->second.assign(values.begin(), values.end());
}

// The span views the stored vector, so it must not be used after that array is set again or
// cleared.
std::span<const float> MaterialProperties::GetFloatArray(std::string_view name) const {
    auto it = arrays_.find(name);
    return it != arrays_.end() ? std::span<const float>(it->second) : std::span<const float>();
}

void MaterialProperties::Clear() {
    floats_.clear();
    vectors_.clear();
    textures_.clear();
    arrays_.clear();
}

// The base is initialised before the member, so it receives shaderName before the move empties it.
Material::Material(std::string name, std::string shaderName)
    : Asset(std::move(name), kTypeName, shaderName), shaderName_(std::move(shaderName)) {}

// Members are listed by hand, so a new one must be added here to be copied. writeCount_ isn't
// listed and starts from its initialiser.
Material::Material(const Material& source)
    : Asset(source.Name(), kTypeName, source.Bytes()),
      shaderName_(source.shaderName_),
      properties_(source.properties_),
      keywords_(source.keywords_),
      shader_(source.shader_),
      renderQueue_(source.renderQueue_),
      disabledPasses_(source.disabledPasses_),
      overrideTags_(source.overrideTags_) {}

// Passing null drops the shader but keeps the last shader name.
void Material::SetShader(Shader* shader) {
    shader_ = shader;
    if (shader != nullptr) shaderName_ = shader->Name();
}

int Material::RenderQueue() const {
    if (renderQueue_ >= 0) return renderQueue_;
    return shader_ != nullptr ? shader_->RenderQueue() : 2000;
}

// Counts as a write even when the pass is already in the requested state.
void Material::SetShaderPassEnabled(std::string_view lightMode, bool enabled) {
    ++writeCount_;
    if (enabled) {
        if (auto it = disabledPasses_.find(lightMode); it != disabledPasses_.end()) disabledPasses_.erase(it);
    } else {
        disabledPasses_.emplace(lightMode);
    }
}

// Presence decides, not content: an override set to "" still hides the shader's tag.
std::string Material::GetTag(std::string_view tag) const {
    if (auto it = overrideTags_.find(tag); it != overrideTags_.end()) return it->second;
    return shader_ != nullptr ? std::string(shader_->Tag(tag)) : std::string();
}

// Checks for presence because GetVector gives zero for a missing name, which would look like a
// stored transparent black.
glm::vec4 Material::Color() const {
    return properties_.HasVector(kColorProperty) ? GetVector(kColorProperty) : glm::vec4(1.0f);
}

void Material::DisableKeyword(std::string_view keyword) {
    ++writeCount_;
    auto it = keywords_.find(keyword);
    if (it != keywords_.end()) keywords_.erase(it);
}

// Replaces rather than merges, so properties and keywords found only here are lost. The whole copy
// counts as one write.
void Material::CopyPropertiesFromMaterial(const Material& source) {
    ++writeCount_;
    properties_ = source.properties_;
    keywords_ = source.keywords_;
}

}  // namespace engine
