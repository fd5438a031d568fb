// Feeds arbitrary bytes to the picture decoder, as a download would. A picture it takes has its stated size
// and pixels for all of it; a refusal always says why.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/render/ImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto texture = engine::DecodeImage(std::span<const uint8_t>(data, size), &error);
    if (texture == nullptr) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const int64_t pixels = int64_t{texture->Width()} * texture->Height();
    if (pixels <= 0 || pixels > engine::kMaxDecodedPixels) __builtin_trap();
    if (static_cast<int64_t>(texture->Pixels().size()) != pixels) __builtin_trap();
    return 0;
}
