/*
 * Checks the pixel store of a texture: block reads and writes, the refusal of bad ranges and
 * sizes, and PNG encoding. A gradient that gives each pixel of these small textures its own colour
 * is painted first, so a swapped axis or a flipped row shows up as a wrong value. Texture rows
 * count from the bottom while PNG rows count from the top, and the tests pin down both orders.
 */
#include "engine/render/Texture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/tests/PngTestReader.h"

namespace engine {
namespace {

// Pixel (2, 1) becomes (80, 30, 3, 253). The bytes do not wrap while x stays at 6 or below and y
// at 8 or below; larger textures would start to repeat red or green values.
Color32 Shade(int x, int y) {
    return {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 30), static_cast<uint8_t>(x + y),
            static_cast<uint8_t>(255 - x)};
}

void PaintGradient(Texture& texture) {
    for (int y = 0; y < texture.Height(); ++y)
        for (int x = 0; x < texture.Width(); ++x) texture.SetPixel(x, y, Shade(x, y));
}

TEST(TextureTest, BlocksReadAndWriteRowsBottomUp) {
    Texture texture(4, 3);
    PaintGradient(texture);
    const std::vector<Color32> block = texture.GetPixels(1, 1, 2, 2);
    EXPECT_EQ((std::vector<Color32>{Shade(1, 1), Shade(2, 1), Shade(1, 2), Shade(2, 2)}), block);

    Texture copy(2, 2);
    copy.SetPixels(0, 0, 2, 2, block);
    EXPECT_EQ(Shade(2, 2), copy.GetPixel(1, 1));
    EXPECT_EQ(Shade(1, 1), copy.GetPixel(0, 0));
}

TEST(TextureTest, RefusesOutOfRangeBlocksAndSizes) {
    Texture texture(4, 3);
    EXPECT_THROW(texture.GetPixel(4, 0), std::out_of_range);
    EXPECT_THROW(texture.GetPixels(3, 0, 2, 1), std::out_of_range);
    EXPECT_THROW(texture.GetPixels(0, -1, 1, 1), std::out_of_range);
    // Here x + width is 1 + 0x7FFFFFFF, which does not fit in an int, so a range check that simply
    // adds the two would overflow.
    EXPECT_THROW(texture.GetPixels(1, 1, 0x7FFFFFFF, 1), std::out_of_range);
    EXPECT_THROW(texture.SetPixels(0, 0, 2, 2, std::vector<Color32>(3)), std::invalid_argument);
    EXPECT_THROW(Texture(-1, 2), std::invalid_argument);
    EXPECT_THROW(Texture(Texture::kMaxSize + 1, 1), std::invalid_argument);
}

TEST(TextureTest, PngDecodesToTheSamePixelsTopRowFirst) {
    Texture texture(5, 3);
    PaintGradient(texture);
    const std::optional<testing::PngImage> image = testing::DecodePng(texture.EncodeToPNG());
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(5, image->width);
    ASSERT_EQ(3, image->height);
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 5; ++x) {
            // Four bytes per pixel, rows packed without gaps: row 1, x 2 starts at byte (1 * 5 +
            // 2) * 4 = 28.
            const uint8_t* p = &image->rgba[(static_cast<size_t>(row) * 5 + x) * 4];
            const Color32 expected = Shade(x, 2 - row);  // PNG rows run top to bottom
            EXPECT_EQ(expected, (Color32{p[0], p[1], p[2], p[3]})) << "x " << x << " row " << row;
        }
    }
}

TEST(TextureTest, EmptyTextureHasNoPng) {
    EXPECT_EQ("", Texture(0, 4).EncodeToPNG());
}

}  // namespace
}  // namespace engine
