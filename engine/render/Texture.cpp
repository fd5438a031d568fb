/*
 * Keeps RGBA pixels in one array, row by row from the bottom, and packs them as a PNG through
 * zlib. Single-pixel and block access share one bounds check and the index y * width + x.
 * ReadPixels, Apply and Compress record the call instead of changing the pixel array. EncodeToPNG
 * reverses the row order, compresses the rows and wraps the result in checksummed chunks.
 */
#include "engine/render/Texture.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "engine/render/Rendering.h"

namespace engine {

namespace {

// EncodeToPNG copies whole rows of Color32 as raw bytes, so padding in the struct would corrupt
// the image.
static_assert(sizeof(Color32) == 4, "pixels are packed RGBA8");

// PNG stores its integers most significant byte first: 258 becomes the bytes 0, 0, 1, 2.
void AppendBigEndian32(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>((value >> 24) & 0xFF));
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

// A chunk is length, type, data and the CRC of type and data.
void AppendChunk(std::string& out, const char type[4], const std::string& data) {
    AppendBigEndian32(out, static_cast<uint32_t>(data.size()));
    // Marks where the type begins, after the length, because the checksum leaves the length out.
    const size_t typeAt = out.size();
    out.append(type, 4);
    out.append(data);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + typeAt), static_cast<uInt>(4 + data.size()));
    AppendBigEndian32(out, static_cast<uint32_t>(crc));
}

}  // namespace

Texture::Texture(int width, int height, TextureFormat format, bool mipChain, std::string name)
    : Texture(width, height, std::move(name)) {
    format_ = format;
    mipChain_ = mipChain;
}

void Texture::ReadPixels(Rect source, int destX, int destY) {
    RenderLog::RecordScreenRead(RenderTexture::Active(), this, source, destX, destY);
}

void Texture::Apply(bool /*updateMipmaps*/) {
    ++applyCount_;
}

Texture::Texture(int width, int height, std::string name) : BaseTexture(width, height, std::move(name)) {
    // Runs before the resize, where a negative size would convert to a huge size_t. Zero is
    // allowed and gives no pixels.
    if (width < 0 || height < 0 || width > kMaxSize || height > kMaxSize)
        throw std::invalid_argument("Texture size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is out of range.");
    pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
}

void Texture::CheckBlock(int x, int y, int width, int height) const {
    // 64-bit sums: x + width cannot overflow.
    if (x < 0 || y < 0 || width < 0 || height < 0 || int64_t{x} + width > width_ ||
        int64_t{y} + height > height_)
        throw std::out_of_range("Texture rectangle is out of bounds.");
}

Color32 Texture::GetPixel(int x, int y) const {
    CheckBlock(x, y, 1, 1);
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Texture::SetPixel(int x, int y, Color32 color) {
    CheckBlock(x, y, 1, 1);
    pixels_[static_cast<size_t>(y) * width_ + x] = color;
}

std::vector<Color32> Texture::GetPixels(int x, int y, int width, int height) const {
    CheckBlock(x, y, width, height);
    std::vector<Color32> block;
    block.reserve(static_cast<size_t>(width) * height);
    for (int row = y; row < y + height; ++row) {
        const auto first = pixels_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(row) * width_ + x);
        block.insert(block.end(), first, first + width);
    }
    return block;
}

void Texture::SetPixels(int x, int y, int width, int height, std::span<const Color32> colors) {
    CheckBlock(x, y, width, height);
    // Checked before any copying, so a wrong count leaves the texture unchanged and the loop can't
    // read past the span.
    if (colors.size() != static_cast<size_t>(width) * height)
        throw std::invalid_argument("SetPixels needs one colour per pixel of the block.");
    // Source rows are packed at the block's width, target rows at the texture's. For a block 4
    // wide at (2, 3) in a texture 8 wide, row 1 is read from index 4 and written from 4 * 8 + 2 =
    // 34.
    for (int row = 0; row < height; ++row) {
        const auto from = colors.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(row) * width);
        std::copy(from, from + width,
                  pixels_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y + row) * width_ + x));
    }
}

void Texture::Compress(bool /*highQuality*/) {
    compressed_ = true;
}

void Texture::Destroy() {
    if (IsDestroyed()) return;
    // Swapping with an empty vector releases the memory at once; clear() would keep the capacity.
    std::vector<Color32>().swap(pixels_);
    MarkDestroyed();
}

std::string Texture::EncodeToPNG() const {
    if (width_ == 0 || height_ == 0) return {};

    // Scanlines top to bottom, each led by filter type 0 (none).
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    std::string raw;
    raw.reserve((rowBytes + 1) * height_);
    // PNG starts at the top row, while row 0 here is the bottom one, hence the countdown. A 2x2
    // texture gives two rows of 1 + 8 bytes, 18 in all.
    for (int row = height_ - 1; row >= 0; --row) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(pixels_.data() + static_cast<size_t>(row) * width_),
                   rowBytes);
    }
    // The worst-case size, so the buffer is big enough for any input. compress2 then replaces
    // packedSize with the bytes really written.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    // Cuts off the unused tail, which would otherwise end up inside the IDAT chunk.
    packed.resize(packedSize);

    std::string header;
    AppendBigEndian32(header, static_cast<uint32_t>(width_));
    AppendBigEndian32(header, static_cast<uint32_t>(height_));
    header.push_back(8);     // bit depth
    header.push_back(6);     // colour type: RGBA
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", {});
    return png;
}

}  // namespace engine
