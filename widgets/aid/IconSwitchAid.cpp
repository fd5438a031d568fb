/*
 * Shows one sprite of a list on an image, a mesh renderer or both. OnCreate settles the targets
 * before its first switch, and each later switch goes through NextPresetIndex, which picks the
 * sprite or reports nothing to do.
 */
#include "widgets/aid/IconSwitchAid.h"

#include "engine/core/Node.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "widgets/aid/detail/PresetIndex.h"

namespace QV::NR {

// Defined here, where the property block is a complete type: unique_ptr needs that to delete it,
// and the header only declares it.
IconSwitchAid::IconSwitchAid() = default;
IconSwitchAid::~IconSwitchAid() = default;

void IconSwitchAid::OnCreate() {
    if (!img && !mesh) img = GetNode()->GetComponent<engine::Image>();
    if (engine::Renderer* renderer = mesh.Get(); renderer != nullptr && material) {
        renderer->SetSharedMaterial(material.Get());
        properties = std::make_unique<engine::MaterialPropertyBlock>();
        renderer->GetPropertyBlock(*properties);
    }
    // Runs last, because SwitchIcon skips the renderer while properties is null.
    SwitchIcon(m_index);
}

void IconSwitchAid::SwitchIcon(int newIndex) {
    const int shown =
        detail::NextPresetIndex(newIndex, useIndex, sprites.size(), warnedEmpty_, "IconSwitchAid");
    if (shown < 0) return;
    useIndex = m_index = shown;
    engine::Sprite* sprite = sprites[static_cast<size_t>(shown)].Get();
    if (engine::Image* image = img.Get()) image->SetSprite(sprite);
    if (engine::Renderer* renderer = mesh.Get(); renderer != nullptr && properties != nullptr) {
        properties->SetTexture("_BaseMap", sprite != nullptr ? sprite->GetTexture().get() : nullptr);
        renderer->SetPropertyBlock(*properties);
    }
}

}  // namespace QV::NR
