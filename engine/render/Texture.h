#pragma once
// Images held in memory: a texture of RGBA8 pixels, and a sprite as a rectangle of a texture. No GPU copy.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

namespace engine {

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color32&) const = default;
};

// The numbers are the engine's.
enum class TextureDimension { Tex2D = 2, Tex3D = 3, Cube = 4, Tex2DArray = 5 };

// What every texture has, whether its pixels are held here (Texture) or drawn into (RenderTexture): what a
// raw image shows and a blit reads.
class BaseTexture : public Object {
  public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    TextureDimension Dimension() const { return dimension_; }
    void SetDimension(TextureDimension dimension) { dimension_ = dimension; }
    // Whether its colours are stored in sRGB; a render texture answers from its descriptor.
    virtual bool IsSRGB() const { return srgb_; }
    void SetSRGB(bool srgb) { srgb_ = srgb; }

  protected:
    BaseTexture(int width, int height, std::string name)
        : Object(std::move(name)), width_(width), height_(height) {}
    int width_;
    int height_;
    TextureDimension dimension_ = TextureDimension::Tex2D;
    bool srgb_ = false;
};

// Pixel layouts a texture is made with; the numbers are the engine's. Pixels are held as RGBA8 whatever the
// format.
enum class TextureFormat { Alpha8 = 1, RGB24 = 3, RGBA32 = 4, ARGB32 = 5 };

class Texture : public BaseTexture {
  public:
    // Largest width or height a texture may have.
    static constexpr int kMaxSize = 16384;

    // A texture of transparent black pixels. Throws std::invalid_argument for a negative size or one above
    // kMaxSize.
    Texture(int width, int height, std::string name = {});
    Texture(int width, int height, TextureFormat format, bool mipChain, std::string name = {});

    TextureFormat Format() const { return format_; }
    bool MipChain() const { return mipChain_; }

    // Copies the block `source` of the active render target (the screen when none is active) to (destX,
    // destY). Nothing is drawn, so the pixels stay; the read is written to the render log.
    void ReadPixels(Rect source, int destX, int destY);
    // Uploads the pixels; counted.
    void Apply(bool updateMipmaps = true);
    int ApplyCount() const { return applyCount_; }

    // Pixel (0, 0) is the bottom-left corner, as rectangles count. Out of the texture: std::out_of_range.
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 color);
    // A block of pixels, rows bottom to top, each row left to right. The block must lie inside the texture
    // (std::out_of_range otherwise); SetPixels also needs exactly width * height colours
    // (std::invalid_argument).
    std::vector<Color32> GetPixels(int x, int y, int width, int height) const;
    void SetPixels(int x, int y, int width, int height, std::span<const Color32> colors);
    // Every pixel, rows bottom to top.
    std::span<const Color32> Pixels() const { return pixels_; }

    // The texture as a PNG file (8-bit RGBA, not interlaced); empty when the texture has no pixels (a PNG
    // image cannot be empty) or compression runs out of memory.
    std::string EncodeToPNG() const;

    // To the platform's compressed format: recorded only, the pixels stay as they are.
    void Compress(bool highQuality);
    bool IsCompressed() const { return compressed_; }
    // Frees the pixels and marks the texture destroyed, so every Ref to it reads empty; its owner still
    // frees the object.
    void Destroy();

  private:
    void CheckBlock(int x, int y, int width, int height) const;

    TextureFormat format_ = TextureFormat::RGBA32;
    bool mipChain_ = true;
    int applyCount_ = 0;
    bool compressed_ = false;
    std::vector<Color32> pixels_;
};

// A rectangle of a texture, in pixels from the texture's bottom-left corner. Shares the texture.
class Sprite : public Object {
  public:
    // pivot: 0..1 of the rectangle from its bottom-left corner.
    Sprite(std::string name, std::shared_ptr<Texture> texture, Rect rect, glm::vec2 pivot = {0.5f, 0.5f})
        : Object(std::move(name)), texture_(std::move(texture)), rect_(rect), pivot_(pivot) {}

    const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
    Rect GetRect() const { return rect_; }
    glm::vec2 Pivot() const { return pivot_; }

  private:
    std::shared_ptr<Texture> texture_;
    Rect rect_;
    glm::vec2 pivot_;
};

}  // namespace engine
