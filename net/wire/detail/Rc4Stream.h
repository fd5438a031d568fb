#pragma once
// One RC4 unit: the key schedule once, then the output stream from its start, over the unit's bytes in one
// or more pieces. The codec uses the pieces to decipher a body and move its payload in the same pass.

#include <cstddef>
#include <cstdint>
#include <span>

namespace QV::WNet::detail {

class Rc4Stream {
  public:
    // `key` must not be empty.
    explicit Rc4Stream(std::span<const std::uint8_t> key);

    // Writes the next in.size() bytes of the stream XORed with `in` to `out`. `out` may be in.data() itself
    // or lie before it (the bytes move towards the front); any other overlap is not allowed.
    void Apply(std::span<const std::uint8_t> in, std::uint8_t* out);
    void Apply(std::span<std::uint8_t> data) { Apply(data, data.data()); }

  private:
    // Word-sized entries: byte-sized ones measured a third slower in the generator. Every entry stays
    // below 256.
    alignas(64) std::uint32_t s_[256];
    std::uint32_t x_ = 0;
    std::uint8_t y_ = 0;
};

}  // namespace QV::WNet::detail
