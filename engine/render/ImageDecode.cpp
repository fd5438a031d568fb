/*
 * Turns PNG or JPEG bytes held in memory into an RGBA texture. DecodeImage picks the decoder from
 * the leading bytes; each decoder reads the header, has the size checked, and only then allocates
 * and decodes pixels. Both write rows bottom to top, the order MakeTexture passes on to the
 * texture. A failure gives a null texture and a message in error, which the helpers require to be
 * non-null.
 */
#include "engine/render/ImageDecode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace engine {

namespace {

bool SizeAllowed(int64_t width, int64_t height, std::string* error) {
    // Each side is bounded before the product is formed, and the 64-bit parameters keep large
    // unsigned header values from turning negative.
    if (width <= 0 || height <= 0 || width > Texture::kMaxSize || height > Texture::kMaxSize ||
        width * height > kMaxDecodedPixels) {
        *error = "Picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    return true;
}

std::unique_ptr<Texture> MakeTexture(int width, int height, const std::vector<uint8_t>& bottomUpRgba,
                                     std::string name) {
    auto texture = std::make_unique<Texture>(width, height, TextureFormat::RGBA32, false, std::move(name));
    static_assert(sizeof(Color32) == 4);
    std::vector<Color32> colors(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Copies width * height * 4 bytes, so the decoder's buffer must be at least that long. The
    // assertion above keeps Color32 matched to four packed channels.
    std::memcpy(colors.data(), bottomUpRgba.data(), colors.size() * sizeof(Color32));
    texture->SetPixels(0, 0, width, height, colors);
    return texture;
}

std::unique_ptr<Texture> DecodePng(std::span<const uint8_t> bytes, std::string* error, std::string name) {
    png_image image;
    // libpng requires the opaque pointer to be null before the read begins; zeroing the whole
    // struct sees to that.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        *error = std::string("PNG refused: ") + image.message;
        return nullptr;
    }
    // Only the header has been read so far, so an oversized picture is turned away before its
    // pixel buffer exists. Leaving early means freeing the read state by hand; a successful finish
    // frees it itself.
    if (!SizeAllowed(image.width, image.height, error)) {
        png_image_free(&image);
        return nullptr;
    }
    // Must come before the size and stride macros, which compute from it: at four bytes a pixel,
    // 100x50 gives a 400-byte row and a 20000-byte buffer.
    image.format = PNG_FORMAT_RGBA;
    const auto width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A negative stride writes the rows bottom to top.
    const auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
        *error = std::string("PNG refused: ") + image.message;
        png_image_free(&image);
        return nullptr;
    }
    return MakeTexture(width, height, pixels, std::move(name));
}

// manager must stay the first member: libjpeg holds a pointer to it, and OnJpegError casts that
// pointer back to the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return. The message is formatted before the jump, into
// storage that belongs to ReadJpeg's still active frame.
void OnJpegError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr) {}  // warnings stay quiet: a picture that decodes is taken

// No object with a destructor is made between setjmp and the library's calls: the jump only skips C frames.
bool ReadJpeg(std::span<const uint8_t> bytes, std::vector<uint8_t>& pixels, int& width, int& height,
              std::string* error) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &OnJpegError;
    errors.manager.output_message = &OnJpegMessage;
    errors.message[0] = '\0';
    jpeg_create_decompress(&info);
    // Returns 0 when set up and 1 when OnJpegError jumps back, so this block is the shared exit
    // for library errors raised below. pixels belongs to the caller, which frees it normally after
    // such a jump.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        error->assign("JPEG refused: ").append(errors.message);
        return false;
    }
    // The source reads straight from bytes without copying, so they must stay alive until decoding
    // ends.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (!SizeAllowed(info.image_width, info.image_height, error)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Must sit between reading the header, which sets default output settings, and starting
    // decompression, which acts on them. This libjpeg-turbo format fills alpha with 255, since
    // JPEG has none.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    pixels.resize(rowBytes * static_cast<size_t>(height));
    // jpeg_read_scanlines advances output_scanline. For height 3, decoded rows 0, 1 and 2 land in
    // buffer rows 2, 1 and 0.
    while (info.output_scanline < info.output_height) {
        // Bottom to top: the first decoded row is the top one.
        JSAMPROW row = pixels.data() + rowBytes * (info.output_height - 1 - info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

ImageFormat ImageFormatOf(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length test comes first, so input shorter than the signature is never read past its end.
    if (bytes.size() >= sizeof(kPng) && std::equal(std::begin(kPng), std::end(kPng), bytes.begin()))
        return ImageFormat::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

std::unique_ptr<Texture> DecodeImage(std::span<const uint8_t> bytes, std::string* error, std::string name) {
    std::string ignored;
    // The helpers write messages without a null check, so a caller that wants none gets a local
    // string instead.
    if (error == nullptr) error = &ignored;
    switch (ImageFormatOf(bytes)) {
        case ImageFormat::Png:
            return DecodePng(bytes, error, std::move(name));
        case ImageFormat::Jpeg: {
            // The pixel vector lives here, outside the function that calls setjmp, so it is
            // destroyed properly whether ReadJpeg succeeds or fails.
            std::vector<uint8_t> pixels;
            int width = 0, height = 0;
            if (!ReadJpeg(bytes, pixels, width, height, error)) return nullptr;
            return MakeTexture(width, height, pixels, std::move(name));
        }
        case ImageFormat::Unknown:
            break;
    }
    *error = "Not a PNG or JPEG picture";
    return nullptr;
}

}  // namespace engine
