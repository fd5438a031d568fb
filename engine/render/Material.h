#pragma once
// Materials and per-renderer property blocks as the client sees them: named float, vector, colour and texture
// properties and shader keywords. Nothing is drawn. Main thread only.

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/Asset.h"
#include "engine/core/Object.h"

namespace engine {

class Texture;
class Shader;

// The named values a material or a property block carries. A colour is a vector property; textures are held
// weakly (a destroyed texture reads as null).
class MaterialProperties {
  public:
    void SetFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
    // 0 when never set.
    float GetFloat(std::string_view name) const;
    void SetVector(std::string_view name, glm::vec4 value) { vectors_[std::string(name)] = value; }
    // Zero when never set.
    glm::vec4 GetVector(std::string_view name) const;
    void SetColor(std::string_view name, glm::vec4 rgba) { SetVector(name, rgba); }
    glm::vec4 GetColor(std::string_view name) const { return GetVector(name); }
    void SetTexture(std::string_view name, Texture* texture);
    // Null when never set or destroyed.
    Texture* GetTexture(std::string_view name) const;

    bool HasFloat(std::string_view name) const { return floats_.find(name) != floats_.end(); }
    bool HasVector(std::string_view name) const { return vectors_.find(name) != vectors_.end(); }
    bool HasTexture(std::string_view name) const { return textures_.find(name) != textures_.end(); }
    void SetFloatArray(std::string_view name, std::span<const float> values);
    // Empty when never set.
    std::span<const float> GetFloatArray(std::string_view name) const;
    // Any property of that name.
    bool HasProperty(std::string_view name) const {
        return HasFloat(name) || HasVector(name) || HasTexture(name) || arrays_.find(name) != arrays_.end();
    }
    bool IsEmpty() const {
        return floats_.empty() && vectors_.empty() && textures_.empty() && arrays_.empty();
    }
    void Clear();

  private:
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, glm::vec4, std::less<>> vectors_;
    std::map<std::string, Ref<Texture>, std::less<>> textures_;
    std::map<std::string, std::vector<float>, std::less<>> arrays_;
};

// A material: a shader name, its properties and keywords. Stored as the asset type "material"; the bytes of a
// stored one are its shader name.
class Material : public Asset {
  public:
    static constexpr const char* kTypeName = "material";
    // The property `color` reads and writes.
    static constexpr std::string_view kColorProperty = "_Color";

    explicit Material(std::string name = {}, std::string shaderName = {});
    // A copy with the source's name, shader, properties and keywords (a new object with its own id).
    explicit Material(const Material& source);

    const std::string& ShaderName() const { return shaderName_; }
    void SetShaderName(std::string name) { shaderName_ = std::move(name); }
    // The shader drawn with; null when none was given (the shader table outlives every material).
    Shader* GetShader() const { return shader_; }
    void SetShader(Shader* shader);

    // The queue it draws in: its own when set (>= 0), else the shader's, else 2000 (geometry).
    int RenderQueue() const;
    void SetRenderQueue(int queue) { renderQueue_ = queue; }
    // Shader passes are drawn unless switched off by light-mode name.
    void SetShaderPassEnabled(std::string_view lightMode, bool enabled);
    bool GetShaderPassEnabled(std::string_view lightMode) const {
        return disabledPasses_.find(lightMode) == disabledPasses_.end();
    }
    // Tags set on the material win over the shader's; "" when neither has the tag.
    void SetOverrideTag(std::string_view tag, std::string_view value) {
        overrideTags_[std::string(tag)] = std::string(value);
    }
    std::string GetTag(std::string_view tag) const;
    void SetFloatArray(std::string_view name, std::span<const float> values) {
        ++writeCount_;
        properties_.SetFloatArray(name, values);
    }
    std::span<const float> GetFloatArray(std::string_view name) const {
        return properties_.GetFloatArray(name);
    }

    void SetFloat(std::string_view name, float value) {
        ++writeCount_;
        properties_.SetFloat(name, value);
    }
    float GetFloat(std::string_view name) const { return properties_.GetFloat(name); }
    void SetVector(std::string_view name, glm::vec4 value) {
        ++writeCount_;
        properties_.SetVector(name, value);
    }
    glm::vec4 GetVector(std::string_view name) const { return properties_.GetVector(name); }
    void SetColor(std::string_view name, glm::vec4 rgba) { SetVector(name, rgba); }
    glm::vec4 GetColor(std::string_view name) const { return properties_.GetColor(name); }
    void SetTexture(std::string_view name, Texture* texture) {
        ++writeCount_;
        properties_.SetTexture(name, texture);
    }
    Texture* GetTexture(std::string_view name) const { return properties_.GetTexture(name); }
    bool HasProperty(std::string_view name) const { return properties_.HasProperty(name); }
    // The main colour ("_Color"); white when never set.
    glm::vec4 Color() const;
    void SetColor(glm::vec4 rgba) { SetColor(kColorProperty, rgba); }
    const MaterialProperties& Properties() const { return properties_; }

    void EnableKeyword(std::string_view keyword) {
        ++writeCount_;
        keywords_.emplace(keyword);
    }
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const {
        return keywords_.find(keyword) != keywords_.end();
    }
    const std::set<std::string, std::less<>>& Keywords() const { return keywords_; }

    // Copies the properties and keywords of source (not its name or shader).
    void CopyPropertiesFromMaterial(const Material& source);

    // Property and keyword writes since the material was made (a copy starts at 0), so tests and benchmarks
    // can tell whether anything touched it.
    int WriteCount() const { return writeCount_; }

  private:
    std::string shaderName_;
    MaterialProperties properties_;
    std::set<std::string, std::less<>> keywords_;
    int writeCount_ = 0;
    Shader* shader_ = nullptr;
    int renderQueue_ = -1;
    std::set<std::string, std::less<>> disabledPasses_;
    std::map<std::string, std::string, std::less<>> overrideTags_;
};

// Values a renderer draws with over its materials' own, without copying a material. Renderers keep a copy.
class MaterialPropertyBlock : public MaterialProperties {};

}  // namespace engine
