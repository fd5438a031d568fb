#pragma once
// A texture stored in a bundle (type "texture", its bytes "<width>x<height>"; the pixels start transparent),
// and the sprites made from it at run time, which live as long as the asset: unloading it empties every Ref
// to them. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Asset.h"
#include "engine/render/Texture.h"

namespace engine {

class TextureAsset : public Asset {
  public:
    static constexpr const char* kTypeName = "texture";

    // A size that does not read as two whole numbers within Texture::kMaxSize gives an empty texture.
    TextureAsset(std::string name, std::string bytes);
    ~TextureAsset() override;

    const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
    // A sprite over rect of the texture with its pivot (0..1 of the rectangle from its bottom-left corner).
    Sprite* CreateSprite(Rect rect, glm::vec2 pivot);

  private:
    std::shared_ptr<Texture> texture_;
    std::vector<std::unique_ptr<Sprite>> sprites_;
};

}  // namespace engine
