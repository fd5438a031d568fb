#pragma once
// Whole-file reads and crash-safe writes: every file the client writes goes through WriteFileAtomic.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path, so a crash at
// any moment leaves either the old content or the new one. On failure the old file is untouched, the
// temporary file is removed and the reason is logged, or put in error instead when it is given (for callers
// that hold a lock and must not log under it). The folder must exist. `temporaryPath`, when given, is the
// temporary file instead of one named by the write (a file format that names its own, "<name>.tmp"); one
// left there by a crash is replaced. The file is created with `mode` (as the umask narrows it), also when it
// replaces one: owner-only for files that hold secrets.
inline constexpr unsigned kSharedFileMode = 0644;
inline constexpr unsigned kOwnerOnlyFileMode = 0600;
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                     const std::filesystem::path& temporaryPath = {}, unsigned mode = kSharedFileMode);

// One file of a write of several.
struct AtomicFileWrite {
    std::filesystem::path path;
    std::string_view bytes;
    std::filesystem::path temporaryPath = {};  // as for WriteFileAtomic; empty: one named by the write
    unsigned mode = kSharedFileMode;
};

// Writes several files as one step: every temporary file is written and flushed to disk before the first
// rename, then each is renamed over its file in the order given. A crash at any moment leaves each file
// with its old content or its new one, and a later file is never renamed before an earlier one; when a
// temporary file cannot be written no file is replaced. With `flushFolders` the renames are durable when
// the call returns (each folder flushed once, after the last rename); without, a power loss may still undo
// the latest renames, leaving the old content whole. On failure the temporary files not yet renamed are
// removed and the reason is logged or put in error, as for WriteFileAtomic.
bool WriteFilesAtomic(std::initializer_list<AtomicFileWrite> files, std::string* error = nullptr,
                      bool flushFolders = true);

// Removes the temporary files that writes of path killed before their rename left beside it (only those of
// processes that are gone, so a write in flight keeps its file); how many were removed.
int RemoveStaleTemporaryFiles(const std::filesystem::path& path);

// Something is at path (after links) and it is no regular file: a folder, a FIFO, a device.
bool IsPresentButNoRegularFile(const std::filesystem::path& path);

// The whole content of a regular file; empty when it is missing, cannot be read or is no regular file (it
// is opened without waiting, so a FIFO cannot block).
std::optional<std::string> ReadFile(const std::filesystem::path& path);

}  // namespace engine
