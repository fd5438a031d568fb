#pragma once
// Copies a fixed-layout record to and from bytes, in memory order (little-endian, natural alignment): the
// resume trailer of partial downloads.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace QVFramework::Download {

class StructHelper {
  public:
    StructHelper() = delete;

    template <typename T>
    requires std::is_trivially_copyable_v<T>
    static std::vector<uint8_t> StructToBytes(const T& record) {
        std::vector<uint8_t> bytes(sizeof(T));
        std::memcpy(bytes.data(), &record, sizeof(T));
        return bytes;
    }

    // Throws std::out_of_range when fewer than sizeof(T) bytes follow `offset`.
    template <typename T>
    requires std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>
    static T BytesToStruct(std::span<const uint8_t> bytes, std::size_t offset) {
        if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
            throw std::out_of_range("The bytes are too short for the record.");
        T record{};
        std::memcpy(&record, bytes.data() + offset, sizeof(T));
        return record;
    }
};

}  // namespace QVFramework::Download
