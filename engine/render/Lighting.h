#pragma once
// What the client sets of a scene's lighting in the headless player: the baked lightmaps and their mode, fog,
// lights, reflection probes with a baked texture, post-processing volumes whose profile holds components of
// named parameters, and the engine's SH L2 value. Nothing is lit; the values are kept so tests can read them.
// Main thread only.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/render/Texture.h"

namespace engine {

// One baked lightmap: its colour and directional textures (either may be none).
struct LightmapData {
    Ref<Texture> lightmapColor;
    Ref<Texture> lightmapDir;
};

// The numbers are the engine's.
enum class LightmapsMode { NonDirectional = 0, CombinedDirectional = 1 };

class LightmapSettings {
  public:
    static const std::vector<LightmapData>& Lightmaps();
    static void SetLightmaps(std::vector<LightmapData> lightmaps);
    static LightmapsMode Mode();
    static void SetMode(LightmapsMode mode);
    // Installs since the last Reset, so tests can tell an install from none.
    static int InstallCount();
    static void Reset();
};

// The numbers are the engine's.
enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

struct FogSettings {
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    glm::vec4 fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogStartDistance = 0.0f;
    float fogEndDistance = 300.0f;
    float fogDensity = 0.01f;
};

class RenderSettings {
  public:
    static const FogSettings& Fog();
    static void SetFog(const FogSettings& fog);
    static void Reset();
};

// The numbers are the engine's.
enum class LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 };

class Light : public Component {
  public:
    float intensity = 1.0f;
    glm::vec4 color{1.0f};
    LightType type = LightType::Directional;
};
QV_DESCRIBE(Light, intensity, color)

// Its baked texture is what the probe reflects.
class ReflectionProbe : public Component {
  public:
    BaseTexture* BakedTexture() const { return bakedTexture_.Get(); }
    void SetBakedTexture(BaseTexture* texture) { bakedTexture_ = texture; }

  private:
    Ref<BaseTexture> bakedTexture_;
};

enum class VolumeParameterKind : uint8_t {
    Bool,
    Float,
    Int,
    Color,
    Vector2,
    Vector3,
    Vector4,
    Texture,
    Enum
};

// A parameter of a volume component: used only when its override flag is on. Setting a value clamps it into
// the parameter's range; a default is stored as written, even outside the range.
struct VolumeParameter {
    bool overrideState = false;
    float floatValue = 0.0f;      // bool (0 or 1), float, int and enum kinds
    glm::vec4 vectorValue{0.0f};  // colours and vectors
    Ref<BaseTexture> textureValue;
    VolumeParameterKind kind = VolumeParameterKind::Float;
    float min = -std::numeric_limits<float>::infinity();
    float max = std::numeric_limits<float>::infinity();
    bool hdr = false;   // colours only
    bool alpha = true;  // colours only

    static VolumeParameter Bool(bool value);
    static VolumeParameter Float(float value, float min = -std::numeric_limits<float>::infinity(),
                                 float max = std::numeric_limits<float>::infinity());
    static VolumeParameter Int(int value, int min = std::numeric_limits<int>::min(),
                               int max = std::numeric_limits<int>::max());
    static VolumeParameter Enum(int value);
    static VolumeParameter Color(glm::vec4 value, bool hdr, bool alpha);
    static VolumeParameter Vector(int size, glm::vec4 value);
    static VolumeParameter Texture();

    bool BoolValue() const { return floatValue != 0.0f; }
    int IntValue() const { return static_cast<int>(floatValue); }
    void SetBool(bool value) { floatValue = value ? 1.0f : 0.0f; }
    void SetFloat(float value);
    void SetInt(int value);
    void SetVector(glm::vec4 value) { vectorValue = value; }
    void SetTexture(BaseTexture* texture) { textureValue = texture; }
    // Moves this value towards other's by t: numbers, vectors and colours are interpolated, the other kinds
    // are taken when t > 0.
    void Blend(const VolumeParameter& other, float t);
};

// One effect of a volume's profile, known by its type name, with its parameters by name. A registered type
// starts with its registered defaults, overrides off.
class VolumeComponent {
  public:
    explicit VolumeComponent(std::string typeName);
    const std::string& TypeName() const { return typeName_; }
    bool active = true;
    // Made on first use.
    VolumeParameter& Parameter(std::string_view name);
    // None when never made.
    const VolumeParameter* FindParameter(std::string_view name) const;
    // Back to the registered defaults (values and ranges; overrides off) and active.
    void ResetToDefaults();
    const std::map<std::string, VolumeParameter, std::less<>>& Parameters() const { return parameters_; }

    // The defaults a type's components start with; registering again replaces them.
    static void RegisterType(std::string typeName,
                             std::vector<std::pair<std::string, VolumeParameter>> defaults);
    static bool IsRegistered(std::string_view typeName);
    static std::vector<std::string> RegisteredTypes();
    static size_t RegisteredTypeCount();

  private:
    std::string typeName_;
    std::map<std::string, VolumeParameter, std::less<>> parameters_;
};

class VolumeProfile {
  public:
    VolumeComponent& Add(std::string typeName);
    // Add, with every parameter's override flag set to overrides.
    VolumeComponent& Add(std::string typeName, bool overrides);
    // The first component of that type; none when the profile has none.
    VolumeComponent* Get(std::string_view typeName) const;
    bool TryGet(std::string_view typeName, VolumeComponent*& component) const {
        component = Get(typeName);
        return component != nullptr;
    }
    const std::vector<std::unique_ptr<VolumeComponent>>& Components() const { return components_; }

  private:
    std::vector<std::unique_ptr<VolumeComponent>> components_;
};

// A post-processing volume; its profile is shared with whoever made it. Its layer is its node's.
class Volume : public Component {
  public:
    bool isGlobal = true;
    float weight = 1.0f;
    float priority = 0.0f;
    std::shared_ptr<VolumeProfile> profile;
    int Layer() const;
};

// The engine's order-2 spherical-harmonics value: 9 coefficients for each of red, green and blue.
struct SphericalHarmonicsL2 {
    std::array<float, 27> coefficients{};
    float& operator()(int rgb, int coefficient) {
        return coefficients[static_cast<size_t>(rgb * 9 + coefficient)];
    }
    float operator()(int rgb, int coefficient) const {
        return coefficients[static_cast<size_t>(rgb * 9 + coefficient)];
    }
};

}  // namespace engine
