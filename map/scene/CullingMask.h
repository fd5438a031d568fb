#pragma once
// The culling-mask switch both proxies share. Main thread only.

#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"

namespace QV::NR::detail {

// Sets or clears the layer's bit. An unknown layer (index -1) would flip bit 31: reported, mask unchanged.
inline void ChangeCullingMask(engine::Camera& camera, const std::string& layer, bool active,
                              std::string_view who) {
    const int index = engine::LayerMask::NameToLayer(layer);
    if (index < 0) {
        engine::Log::Warning("[" + std::string(who) + ":SetCullingMask] unknown layer: " + layer);
        return;
    }
    const int bit = static_cast<int>(1u << (static_cast<unsigned>(index) & 31u));
    camera.SetCullingMask(active ? camera.CullingMask() | bit : camera.CullingMask() & ~bit);
}

}  // namespace QV::NR::detail
