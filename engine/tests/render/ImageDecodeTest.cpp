// Pictures decoded from real PNG and JPEG bytes, and bytes that must be refused.

#include "engine/render/ImageDecode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace engine {
namespace {

// The span borrows the string's memory, so the string must outlive it. A temporary argument lasts
// until the end of the full expression, which covers a decode call made in the same statement.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A 3x2 picture: distinct corners, so a flipped or shifted decode shows.
std::unique_ptr<Texture> Sample() {
    auto t = std::make_unique<Texture>(3, 2);
    t->SetPixel(0, 0, {255, 0, 0, 255});      // bottom left
    // The alpha of 128 makes a decode that drops or forces transparency show up as well.
    t->SetPixel(2, 0, {0, 255, 0, 128});      // bottom right
    t->SetPixel(0, 1, {0, 0, 255, 255});      // top left
    t->SetPixel(2, 1, {255, 255, 255, 255});  // top right
    return t;
}

// A grey-level JPEG of solid halves: white top, black bottom (rows written top first).
std::string MakeJpeg(int width, int height) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer and size 0 makes the library allocate the memory, which the
    // caller must free.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are derived from the input colour space, so that is set first; the quality
    // comes after, because the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines advances next_scanline, which ends the loop. With a height of 16,
        // rows 0 to 7 are white and rows 8 to 15 black.
        std::fill(row.begin(), row.end(), info.next_scanline < info.image_height / 2 ? 255 : 0);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The size is final once jpeg_finish_compress has flushed the output. The bytes are copied
    // into the string before the library's buffer is freed.
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

TEST(ImageDecodeTest, PngComesBackPixelForPixelWithRowsBottomUp) {
    const auto sample = Sample();
    const std::string png = sample->EncodeToPNG();
    ASSERT_EQ(ImageFormat::Png, ImageFormatOf(Bytes(png)));
    std::string error;
    const auto decoded = DecodeImage(Bytes(png), &error, "badge");
    ASSERT_NE(nullptr, decoded) << error;
    EXPECT_EQ(3, decoded->Width());
    EXPECT_EQ(2, decoded->Height());
    EXPECT_EQ("badge", decoded->Name());
    // Comparing whole pixel lists covers the middle column too, which Sample leaves as the
    // constructor made it.
    EXPECT_EQ(std::vector<Color32>(sample->Pixels().begin(), sample->Pixels().end()),
              std::vector<Color32>(decoded->Pixels().begin(), decoded->Pixels().end()));
}

TEST(ImageDecodeTest, JpegDecodesOpaqueWithItsTopRowsOnTop) {
    const std::string jpeg = MakeJpeg(16, 16);
    ASSERT_EQ(ImageFormat::Jpeg, ImageFormatOf(Bytes(jpeg)));
    std::string error;
    const auto decoded = DecodeImage(Bytes(jpeg), &error);
    ASSERT_NE(nullptr, decoded) << error;
    EXPECT_EQ(16, decoded->Width());
    // Row 0 is the bottom, so y 14 is the second row from the top and y 1 the second from the
    // bottom. Both lie well away from the edge between the halves.
    const Color32 top = decoded->GetPixel(3, 14), bottom = decoded->GetPixel(3, 1);
    // JPEG is lossy, so the grey levels are compared with a margin instead of exactly 255 and 0.
    EXPECT_GT(top.r, 240);
    EXPECT_LT(bottom.r, 15);
    EXPECT_EQ(255, top.a);
    EXPECT_EQ(255, bottom.a);
}

TEST(ImageDecodeTest, MalformedTruncatedAndOversizedBytesAreRefusedWithAReason) {
    const std::string png = Sample()->EncodeToPNG();
    const std::string jpeg = MakeJpeg(16, 16);
    std::string corruptPng = png;
    corruptPng[png.size() / 2] ^= 0x5A;  // breaks a chunk's checksum
    // A PNG header claiming 20000 x 1 pixels: wider than a texture may be.
    std::string wide = png;
    // The width is a big-endian 32-bit number at offset 16, after the 8-byte signature, the 4-byte
    // chunk length and the 4-byte chunk type. 0x4E20 is 20000.
    wide[16] = 0;
    wide[17] = 0;
    wide[18] = 0x4E;
    wide[19] = 0x20;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", "<html>not found</html>"},
        {"png signature only", png.substr(0, 8)},
        {"truncated png", png.substr(0, png.size() - 20)},
        {"corrupt png", corruptPng},
        {"too wide png", wide},
        {"jpeg markers only", jpeg.substr(0, 4)},
        {"truncated jpeg header", jpeg.substr(0, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(nullptr, DecodeImage(Bytes(c.bytes), &error));
        // A refusal must both return null and fill in the reason; the string is new for each case,
        // so an old reason cannot pass for a new one.
        EXPECT_FALSE(error.empty());
    }
}

TEST(ImageDecodeTest, DestroyedTexturesReadEmptyAndCompressionIsRecorded) {
    auto texture = DecodeImage(Bytes(Sample()->EncodeToPNG()), nullptr);
    ASSERT_NE(nullptr, texture);
    // A weak handle beside the owning pointer: Destroy empties the handle although the unique_ptr
    // still holds the object, which is why Pixels can be read afterwards.
    Ref<Texture> handle(texture.get());
    texture->Compress(false);
    EXPECT_TRUE(texture->IsCompressed());
    texture->Destroy();
    EXPECT_EQ(nullptr, handle.Get());
    EXPECT_TRUE(texture->Pixels().empty());
}

}  // namespace
}  // namespace engine
