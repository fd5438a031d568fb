#pragma once
// Shows one of its sprites on an image, or the sprite's texture as "_BaseMap" of a mesh renderer through a
// property block. The template's m_index is shown when the aid is created (-1: nothing).

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Image;
class Material;
class MaterialPropertyBlock;
class Renderer;
class Sprite;
}  // namespace engine

namespace QV::NR {

class IconSwitchAid : public engine::Component {
  public:
    IconSwitchAid();
    ~IconSwitchAid() override;

    engine::Ref<engine::Image> img;
    engine::Ref<engine::Renderer> mesh;
    engine::Ref<engine::Material> material;  // for the renderer; without it the renderer is left alone
    std::vector<engine::Ref<engine::Sprite>> sprites;
    int m_index = -1;
    // Made from the renderer when the aid is created with both mesh and material.
    std::unique_ptr<engine::MaterialPropertyBlock> properties;
    int useIndex = -1;

    void OnCreate() override;
    int index() const { return useIndex; }
    void SetIndex(int value) { SwitchIcon(value); }
    // The same index again does nothing; others clamp to the sprites.
    void SwitchIcon(int newIndex);

  private:
    bool warnedEmpty_ = false;
};

QV_DESCRIBE(IconSwitchAid, img, mesh, material, m_index, useIndex)

}  // namespace QV::NR
