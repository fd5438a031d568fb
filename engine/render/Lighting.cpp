#include "engine/render/Lighting.h"

#include <utility>

namespace engine {

namespace {

struct LightingState {
    std::vector<LightmapData> lightmaps;
    LightmapsMode mode = LightmapsMode::NonDirectional;
    int installs = 0;
    FogSettings fog;
};

LightingState& State() {
    static LightingState* state = new LightingState();
    return *state;
}

}  // namespace

const std::vector<LightmapData>& LightmapSettings::Lightmaps() {
    return State().lightmaps;
}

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

VolumeParameter& VolumeComponent::Parameter(std::string_view name) {
    auto it = parameters_.find(name);
    if (it == parameters_.end()) it = parameters_.emplace(std::string(name), VolumeParameter()).first;
    return it->second;
}

const VolumeParameter* VolumeComponent::FindParameter(std::string_view name) const {
    const auto it = parameters_.find(name);
    return it == parameters_.end() ? nullptr : &it->second;
}

VolumeComponent& VolumeProfile::Add(std::string typeName) {
    components_.push_back(std::make_unique<VolumeComponent>(std::move(typeName)));
    return *components_.back();
}

VolumeComponent* VolumeProfile::Get(std::string_view typeName) const {
    for (const auto& component : components_)
        if (component->TypeName() == typeName) return component.get();
    return nullptr;
}

}  // namespace engine
