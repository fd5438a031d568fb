#pragma once
// For tests: reads back the PNG files the engine writes (8-bit RGBA, filter 0, one zlib stream over the IDAT
// chunks), checking signature, chunk CRCs and sizes. Not a general PNG reader.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::testing {

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes per pixel
};

inline uint32_t PngReadBigEndian32(std::string_view bytes, size_t at) {
    return (uint32_t{static_cast<uint8_t>(bytes[at])} << 24) |
           (uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8) |
           uint32_t{static_cast<uint8_t>(bytes[at + 3])};
}

// Empty when the file is not a well-formed PNG of that kind.
inline std::optional<PngImage> DecodePng(std::string_view bytes) {
    if (bytes.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) return std::nullopt;
    PngImage image;
    std::string packed;
    bool sawHeader = false, sawEnd = false;
    size_t at = 8;
    while (!sawEnd) {
        if (bytes.size() - at < 12) return std::nullopt;
        const uint32_t length = PngReadBigEndian32(bytes, at);
        if (bytes.size() - at - 12 < length) return std::nullopt;
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::string_view data = bytes.substr(at + 8, length);
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4);
        if (PngReadBigEndian32(bytes, at + 8 + length) != static_cast<uint32_t>(crc)) return std::nullopt;
        if (type == "IHDR") {
            if (length != 13 || data[8] != 8 || data[9] != 6 || data[10] != 0 || data[11] != 0 ||
                data[12] != 0)
                return std::nullopt;
            image.width = static_cast<int>(PngReadBigEndian32(data, 0));
            image.height = static_cast<int>(PngReadBigEndian32(data, 4));
            sawHeader = true;
        } else if (type == "IDAT") {
            packed.append(data);
        } else if (type == "IEND") {
            sawEnd = true;
        }
        at += 12 + length;
    }
    if (!sawHeader || at != bytes.size() || image.width <= 0 || image.height <= 0) return std::nullopt;

    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    std::string raw((rowBytes + 1) * image.height + 1, '\0');  // one spare byte: a longer stream shows
    uLongf rawSize = static_cast<uLongf>(raw.size());
    const int rc =
        uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                   reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size()));
    if (rc != Z_OK || rawSize != raw.size() - 1) return std::nullopt;
    for (int row = 0; row < image.height; ++row) {
        const size_t start = row * (rowBytes + 1);
        if (raw[start] != 0) return std::nullopt;  // the engine writes filter type 0 only
        image.rgba.insert(image.rgba.end(), raw.begin() + static_cast<ptrdiff_t>(start + 1),
                          raw.begin() + static_cast<ptrdiff_t>(start + 1 + rowBytes));
    }
    return image;
}

}  // namespace engine::testing
