#pragma once
// Base64 (the standard alphabet, with padding) for the session's RSA reply and resend packs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QV::WNet::detail {

std::string Base64Encode(std::span<const std::uint8_t> bytes);
// Strict: only the alphabet, padding only at the end and only as much as the length needs. Empty on
// anything else (whitespace included: strip it first where a format allows line breaks).
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace QV::WNet::detail
