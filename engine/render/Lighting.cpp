/*
 * Holds the lighting values a client sets in one process-wide state and reads them back unchanged;
 * no light is computed. A second process-wide table maps each volume type name to its default
 * parameters. Registration fills that table, and a VolumeComponent copies its parameters from it
 * when built or reset, so a type has to be registered before its components are made for them to
 * start with defaults. Profiles own their components and hand out references to them, while
 * parameters clamp and blend their own values.
 */
#include "engine/render/Lighting.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Node.h"

namespace engine {

namespace {

struct LightingState {
    std::vector<LightmapData> lightmaps;
    LightmapsMode mode = LightmapsMode::NonDirectional;
    int installs = 0;
    FogSettings fog;
};

// Allocated once and never deleted, so the state can still be used while other static objects are
// being destroyed at exit.
LightingState& State() {
    static LightingState* state = new LightingState();
    return *state;
}

}  // namespace

const std::vector<LightmapData>& LightmapSettings::Lightmaps() {
    return State().lightmaps;
}

// Counts as an install even when the list is empty, which lets a test tell clearing the lightmaps
// from never setting them.
void LightmapSettings::SetLightmaps(std::vector<LightmapData> lightmaps) {
    State().lightmaps = std::move(lightmaps);
    ++State().installs;
}

LightmapsMode LightmapSettings::Mode() {
    return State().mode;
}

void LightmapSettings::SetMode(LightmapsMode mode) {
    State().mode = mode;
}

int LightmapSettings::InstallCount() {
    return State().installs;
}

// Fog lives in the same state but is left alone here; RenderSettings::Reset restores it.
void LightmapSettings::Reset() {
    LightingState& state = State();
    state.lightmaps.clear();
    state.mode = LightmapsMode::NonDirectional;
    state.installs = 0;
}

const FogSettings& RenderSettings::Fog() {
    return State().fog;
}

void RenderSettings::SetFog(const FogSettings& fog) {
    State().fog = fog;
}

void RenderSettings::Reset() {
    State().fog = FogSettings();
}

namespace {

// std::less<> lets find take a string_view without building a std::string key.
std::map<std::string, std::vector<std::pair<std::string, VolumeParameter>>, std::less<>>& VolumeTypes() {
    static auto* types =
        new std::map<std::string, std::vector<std::pair<std::string, VolumeParameter>>, std::less<>>();
    return *types;
}

}  // namespace

VolumeParameter VolumeParameter::Bool(bool value) {
    VolumeParameter p;
    p.kind = VolumeParameterKind::Bool;
    p.SetBool(value);
    return p;
}

// Writes the field directly rather than through SetFloat, so the value isn't clamped: Float(5, 0,
// 1) holds 5, while a later SetFloat(5) stores 1.
VolumeParameter VolumeParameter::Float(float value, float min, float max) {
    VolumeParameter p;
    p.floatValue = value;
    p.min = min;
    p.max = max;
    return p;
}

VolumeParameter VolumeParameter::Int(int value, int min, int max) {
    VolumeParameter p = Float(static_cast<float>(value), static_cast<float>(min), static_cast<float>(max));
    p.kind = VolumeParameterKind::Int;
    return p;
}

VolumeParameter VolumeParameter::Enum(int value) {
    VolumeParameter p;
    p.kind = VolumeParameterKind::Enum;
    p.floatValue = static_cast<float>(value);
    return p;
}

VolumeParameter VolumeParameter::Color(glm::vec4 value, bool hdr, bool alpha) {
    VolumeParameter p;
    p.kind = VolumeParameterKind::Color;
    p.vectorValue = value;
    p.hdr = hdr;
    p.alpha = alpha;
    return p;
}

// Any size other than 2 or 3 gives Vector4. All four numbers are stored whatever the size.
VolumeParameter VolumeParameter::Vector(int size, glm::vec4 value) {
    VolumeParameter p;
    p.kind = size == 2   ? VolumeParameterKind::Vector2
             : size == 3 ? VolumeParameterKind::Vector3
                         : VolumeParameterKind::Vector4;
    p.vectorValue = value;
    return p;
}

VolumeParameter VolumeParameter::Texture() {
    VolumeParameter p;
    p.kind = VolumeParameterKind::Texture;
    return p;
}

// std::clamp needs min <= max, so a parameter's range must be kept in that order.
void VolumeParameter::SetFloat(float value) {
    floatValue = std::clamp(value, min, max);
}

void VolumeParameter::SetInt(int value) {
    SetFloat(static_cast<float>(value));
}

// Goes by this parameter's kind and doesn't look at other's. Neither t nor the result is clamped,
// and override flags aren't consulted, so callers decide whether a parameter takes part.
void VolumeParameter::Blend(const VolumeParameter& other, float t) {
    switch (kind) {
        case VolumeParameterKind::Float:
            floatValue += (other.floatValue - floatValue) * t;
            break;
        case VolumeParameterKind::Int:
            // Truncates towards zero after each blend: 2 towards 5 at t = 0.5 gives 3.5, stored as
            // 3. The fraction is lost, so several small blends can end lower than one large one.
            floatValue = std::trunc(floatValue + (other.floatValue - floatValue) * t);
            break;
        case VolumeParameterKind::Color:
        case VolumeParameterKind::Vector2:
        case VolumeParameterKind::Vector3:
        case VolumeParameterKind::Vector4:
            vectorValue += (other.vectorValue - vectorValue) * t;
            break;
        case VolumeParameterKind::Bool:
        case VolumeParameterKind::Enum:
        case VolumeParameterKind::Texture:
            // Bool and enum use floatValue and textures use textureValue; copying both serves all
            // three kinds.
            if (t > 0.0f) {
                floatValue = other.floatValue;
                textureValue = other.textureValue;
            }
            break;
    }
}

VolumeComponent::VolumeComponent(std::string typeName) : typeName_(std::move(typeName)) {
    ResetToDefaults();
}

// An unregistered type ends with no parameters. For a registered one, existing entries are
// assigned in place, so references from Parameter stay valid, and names outside the defaults keep
// their values.
void VolumeComponent::ResetToDefaults() {
    active = true;
    const auto type = VolumeTypes().find(typeName_);
    if (type == VolumeTypes().end()) {
        parameters_.clear();
        return;
    }
    for (const auto& [name, value] : type->second) {
        auto it = parameters_.find(name);
        if (it == parameters_.end())
            parameters_.emplace(name, value);
        else
            it->second = value;
    }
}

// Clears the flags in the stored defaults, so each copy starts with overrides off. Components
// already made keep their parameters until their next ResetToDefaults.
void VolumeComponent::RegisterType(std::string typeName,
                                   std::vector<std::pair<std::string, VolumeParameter>> defaults) {
    for (auto& entry : defaults) entry.second.overrideState = false;
    VolumeTypes()[std::move(typeName)] = std::move(defaults);
}

bool VolumeComponent::IsRegistered(std::string_view typeName) {
    return VolumeTypes().find(typeName) != VolumeTypes().end();
}

std::vector<std::string> VolumeComponent::RegisteredTypes() {
    std::vector<std::string> names;
    for (const auto& entry : VolumeTypes()) names.push_back(entry.first);
    return names;
}

size_t VolumeComponent::RegisteredTypeCount() {
    return VolumeTypes().size();
}

// An unknown name gets a plain Float parameter of 0 with an unlimited range. Map entries don't
// move, so the reference survives later additions.
VolumeParameter& VolumeComponent::Parameter(std::string_view name) {
    auto it = parameters_.find(name);
    if (it == parameters_.end()) it = parameters_.emplace(std::string(name), VolumeParameter()).first;
    return it->second;
}

const VolumeParameter* VolumeComponent::FindParameter(std::string_view name) const {
    const auto it = parameters_.find(name);
    return it == parameters_.end() ? nullptr : &it->second;
}

// Components are held by pointer, so the returned reference stays valid as the vector grows.
// Adding a type twice keeps both, and Get finds the earlier.
VolumeComponent& VolumeProfile::Add(std::string typeName) {
    components_.push_back(std::make_unique<VolumeComponent>(std::move(typeName)));
    return *components_.back();
}

VolumeComponent& VolumeProfile::Add(std::string typeName, bool overrides) {
    VolumeComponent& component = Add(std::move(typeName));
    // Each name comes from the map itself, so Parameter finds it and inserts nothing during the
    // loop.
    for (const auto& entry : component.Parameters())
        component.Parameter(entry.first).overrideState = overrides;
    return component;
}

VolumeComponent* VolumeProfile::Get(std::string_view typeName) const {
    for (const auto& component : components_)
        if (component->TypeName() == typeName) return component.get();
    return nullptr;
}

int Volume::Layer() const {
    return GetNode() != nullptr ? GetNode()->Layer() : 0;
}

}  // namespace engine
