/*
 * Turns serialized script variables back into typed values. GetValue chooses by the stored type:
 * object kinds and asset references come straight from their own fields, while the rest are
 * decoded from the Base64 text in dataValue. The numeric converters first decode to raw bytes,
 * then assemble little-endian words, and fall back to a default when the text is malformed or too
 * short. No state is kept between calls.
 */
#include "frame/script/Variable.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace QV::UIFramework {
namespace {

// Gives the 6-bit value of a character in the standard Base64 alphabet, or -1 for others,
// including '='.
int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Little-endian float at offset; the caller checked the length.
float FloatAt(const std::string& bytes, size_t offset) {
    // Shifting bytes into place gives the same result on any host byte order: 00 00 80 3F becomes
    // 0x3F800000, which is 1.0f. The uint8_t cast stops a negative char from filling the upper
    // bits with ones.
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return std::bit_cast<float>(bits);
}

template <size_t N>
std::optional<std::array<float, N>> Floats(std::string_view data) {
    const std::optional<std::string> bytes = DataConverter::FromBase64(data);
    // Extra bytes are ignored, but a short value is refused whole: three floats need 12 bytes, and
    // 11 yield nothing rather than two floats.
    if (!bytes || bytes->size() < 4 * N) return std::nullopt;
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = FloatAt(*bytes, 4 * i);
    return out;
}

}  // namespace

// Decodes four characters at a time into up to three bytes. "AQAAAA==" gives 01 00 00 from its
// first group and a single 00 from the padded one, which ToInteger reads as 1. Empty text succeeds
// with an empty string; line breaks and spaces are refused.
std::optional<std::string> DataConverter::FromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int d[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group; an '='
            // elsewhere is rejected below.
            if (c == '=' && last && k >= 2) {
                d[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            d[k] = Base64Digit(c);
            if (d[k] < 0) return std::nullopt;
        }
        // Four 6-bit digits make 24 bits, the first digit highest; each padding character then
        // drops one byte from the low end.
        const uint32_t group = (d[0] << 18) | (d[1] << 12) | (d[2] << 6) | d[3];
        out.push_back(static_cast<char>(group >> 16));
        if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(group & 0xFF));
    }
    return out;
}

// Only the first byte decides: "AQ==" decodes to 01 and is true.
bool DataConverter::ToBoolean(std::string_view data) {
    const auto bytes = FromBase64(data);
    return bytes && !bytes->empty() && (*bytes)[0] != 0;
}

int32_t DataConverter::ToInteger(std::string_view data) {
    const auto bytes = FromBase64(data);
    if (!bytes || bytes->size() < 4) return 0;
    uint32_t bits = 0;
    // The bits gather in an unsigned word, so a set top bit is no overflow; FF FF FF FF ends as
    // -1.
    for (size_t i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[i])) << (8 * i);
    return static_cast<int32_t>(bits);
}

float DataConverter::ToFloat(std::string_view data) {
    const auto v = Floats<1>(data);
    return v ? (*v)[0] : 0.0f;
}

std::string DataConverter::ToString(std::string_view data) {
    return FromBase64(data).value_or(std::string());
}

// Bytes are read in the order r, g, b, a. The fallback is opaque white, unlike the zero vector
// ToVector4 gives for the same bad input.
Color DataConverter::ToColor(std::string_view data) {
    const auto v = Floats<4>(data);
    return v ? Color{(*v)[0], (*v)[1], (*v)[2], (*v)[3]} : Color{};
}

glm::vec2 DataConverter::ToVector2(std::string_view data) {
    const auto v = Floats<2>(data);
    return v ? glm::vec2((*v)[0], (*v)[1]) : glm::vec2(0.0f);
}

glm::vec3 DataConverter::ToVector3(std::string_view data) {
    const auto v = Floats<3>(data);
    return v ? glm::vec3((*v)[0], (*v)[1], (*v)[2]) : glm::vec3(0.0f);
}

glm::vec4 DataConverter::ToVector4(std::string_view data) {
    const auto v = Floats<4>(data);
    return v ? glm::vec4((*v)[0], (*v)[1], (*v)[2], (*v)[3]) : glm::vec4(0.0f);
}

VariableValue Variable::GetValue() const {
    switch (variableType) {
        case VariableType::Object:
        case VariableType::GameObject:
        case VariableType::Component:
        case VariableType::Sprite:
            return objectValue;
        case VariableType::Boolean:
            return DataConverter::ToBoolean(dataValue);
        case VariableType::Integer:
            return DataConverter::ToInteger(dataValue);
        case VariableType::Float:
            return DataConverter::ToFloat(dataValue);
        case VariableType::String:
            return DataConverter::ToString(dataValue);
        case VariableType::Color:
            return DataConverter::ToColor(dataValue);
        case VariableType::Vector2:
            return DataConverter::ToVector2(dataValue);
        case VariableType::Vector3:
            return DataConverter::ToVector3(dataValue);
        case VariableType::Vector4:
            return DataConverter::ToVector4(dataValue);
        case VariableType::AssetReference:
            return assetReference;
    }
    // Each enumerator returns inside the switch, so only a number outside the enum gets here.
    throw std::invalid_argument("not supported");
}

}  // namespace QV::UIFramework
