#pragma once
// Serialized values of a per-object script component, injected into its script object by name.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Object.h"

namespace QV::UIFramework {

enum class VariableType {
    Object = 0,
    GameObject = 1,
    Component = 2,
    Boolean = 3,
    Integer = 4,
    Float = 5,
    String = 6,
    Color = 7,
    Vector2 = 8,
    Vector3 = 9,
    Vector4 = 10,
    AssetReference = 11,
    Sprite = 12,
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;  // opaque white
    bool operator==(const Color&) const = default;
};

// An addressable asset reference as serialized: the key it loads by.
struct AssetReference {
    std::string key;
    bool operator==(const AssetReference&) const = default;
};

using VariableValue = std::variant<std::monostate, engine::Ref<engine::Object>, bool, int32_t, float,
                                   std::string, Color, glm::vec2, glm::vec3, glm::vec4, AssetReference>;

// Decodes dataValue: Base64 of the value's little-endian bytes. Empty text, text that is not Base64 and a
// value too short for its type give the type's default.
class DataConverter {
  public:
    DataConverter() = delete;
    static std::optional<std::string> FromBase64(std::string_view text);
    static bool ToBoolean(std::string_view data);
    static int32_t ToInteger(std::string_view data);
    static float ToFloat(std::string_view data);
    static std::string ToString(std::string_view data);
    static Color ToColor(std::string_view data);
    static glm::vec2 ToVector2(std::string_view data);
    static glm::vec3 ToVector3(std::string_view data);
    static glm::vec4 ToVector4(std::string_view data);
};

class Variable {
  public:
    std::string name;
    engine::Ref<engine::Object> objectValue;
    AssetReference assetReference;
    std::string dataValue;
    VariableType variableType = VariableType::Object;

    const std::string& Name() const { return name; }
    // The value by type; an unknown type number throws std::invalid_argument ("not supported").
    VariableValue GetValue() const;
};

class VariableArray {
  public:
    std::vector<Variable> variables;
    const std::vector<Variable>& Variables() const { return variables; }
};

}  // namespace QV::UIFramework
