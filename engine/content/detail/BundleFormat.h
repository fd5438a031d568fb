#pragma once
// Layout of the bundle container, shared by its reader and its writer (described in docs/formats.md).
//
//   header   36 bytes: magic "QVBUNDLE", u32 version, u32 entry count, u32 bundle name offset, u32 bundle
//            name length, u32 string table size, u64 data size
//   entries  36 bytes each: u32 name offset, u32 name length, u32 type offset, u32 type length,
//            u64 data offset, u64 data size, u32 parent entry (kNoParent for a main asset)
//   strings  names and types, offsets relative to the table's start
//   data     asset bytes, offsets relative to the section's start
//
// All integers little-endian; the file ends exactly where the data section ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::detail {

inline constexpr std::string_view kBundleMagic = "QVBUNDLE";
inline constexpr uint32_t kBundleVersion = 1;
inline constexpr size_t kBundleHeaderSize = 36;
inline constexpr size_t kBundleEntrySize = 36;
inline constexpr uint32_t kNoParent = 0xFFFFFFFFu;

// Byte offsets inside the header.
inline constexpr size_t kHeaderVersion = 8;
inline constexpr size_t kHeaderEntryCount = 12;
inline constexpr size_t kHeaderNameOffset = 16;
inline constexpr size_t kHeaderNameLength = 20;
inline constexpr size_t kHeaderStringsSize = 24;
inline constexpr size_t kHeaderDataSize = 28;

// Byte offsets inside one entry.
inline constexpr size_t kEntryNameOffset = 0;
inline constexpr size_t kEntryNameLength = 4;
inline constexpr size_t kEntryTypeOffset = 8;
inline constexpr size_t kEntryTypeLength = 12;
inline constexpr size_t kEntryDataOffset = 16;
inline constexpr size_t kEntryDataSize = 24;
inline constexpr size_t kEntryParent = 32;

// Callers check that [at, at + 4) or [at, at + 8) lies inside bytes.
inline uint32_t ReadU32(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

inline uint64_t ReadU64(std::string_view bytes, size_t at) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

inline void AppendU32(std::string& out, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

inline void AppendU64(std::string& out, uint64_t v) {
    for (size_t i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

}  // namespace engine::detail
