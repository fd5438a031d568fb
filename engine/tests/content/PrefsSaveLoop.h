#pragma once
// What the save loop (PrefsSaveLoop.cpp) stores with save number n, for the kill test to check a file
// against.

#include <string>

namespace engine::test {

inline constexpr const char* kSaveNumberKey = "n";
inline constexpr const char* kSaveTextKey = "text";

// Sizes vary with n, so a torn file could not pass for a whole one.
inline std::string SavedText(int n) {
    return std::string(static_cast<size_t>(4096 + (n * 7919) % 60000), static_cast<char>('a' + n % 26));
}

}  // namespace engine::test
