#pragma once
// Pictures read from their file bytes: PNG (libpng) and JPEG (libjpeg-turbo), into a texture of RGBA8 pixels.
// Bytes from outside are expected: anything malformed, truncated or too large is refused with a reason.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/render/Texture.h"

namespace engine {

enum class ImageFormat { Unknown, Png, Jpeg };

// Most pixels a decoded picture may have: bounds the memory a small file can make us take.
inline constexpr int64_t kMaxDecodedPixels = int64_t{4096} * 4096;

// By the file's signature.
ImageFormat ImageFormatOf(std::span<const uint8_t> bytes);

// The picture as a texture (rows bottom to top, as textures hold them), or null with *error saying why.
std::unique_ptr<Texture> DecodeImage(std::span<const uint8_t> bytes, std::string* error,
                                     std::string name = {});

}  // namespace engine
