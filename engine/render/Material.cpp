#include "engine/render/Material.h"

#include <utility>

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

void MaterialProperties::SetTexture(std::string_view name, Texture* texture) {
    textures_[std::string(name)] = texture;
}

Texture* MaterialProperties::GetTexture(std::string_view name) const {
    auto it = textures_.find(name);
    return it != textures_.end() ? it->second.Get() : nullptr;
}

void MaterialProperties::Clear() {
    floats_.clear();
    vectors_.clear();
    textures_.clear();
}

Material::Material(std::string name, std::string shaderName)
    : Asset(std::move(name), kTypeName, shaderName), shaderName_(std::move(shaderName)) {}

Material::Material(const Material& source)
    : Asset(source.Name(), kTypeName, source.Bytes()),
      shaderName_(source.shaderName_),
      properties_(source.properties_),
      keywords_(source.keywords_) {}

glm::vec4 Material::Color() const {
    return properties_.HasVector(kColorProperty) ? GetVector(kColorProperty) : glm::vec4(1.0f);
}

void Material::DisableKeyword(std::string_view keyword) {
    ++writeCount_;
    auto it = keywords_.find(keyword);
    if (it != keywords_.end()) keywords_.erase(it);
}

void Material::CopyPropertiesFromMaterial(const Material& source) {
    ++writeCount_;
    properties_ = source.properties_;
    keywords_ = source.keywords_;
}

}  // namespace engine
