#pragma once
// Whole-file reads and crash-safe writes: every file the client writes goes through WriteFileAtomic.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path, so a crash at
// any moment leaves either the old content or the new one. On failure the old file is untouched, the
// temporary file is removed and the reason is logged, or put in error instead when it is given (for callers
// that hold a lock and must not log under it). The folder must exist.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

// The whole content of a regular file; empty when it is missing or cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

}  // namespace engine
