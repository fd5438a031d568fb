#pragma once
// What the verification of a read-write file looks at: one lstat gives whether it is a plain file (links are
// never trusted), its size and its modification time.

#include <cstdint>
#include <optional>
#include <string>

namespace QVFramework::Download {

struct FileStamp {
    int64_t size = 0;
    int64_t mtimeNs = 0;  // nanoseconds since 1970

    bool operator==(const FileStamp& other) const = default;
};

// How far a read-write file is checked before it is read instead of the shipped copy.
enum class VerifyLevel {
    Listed,  // the installed list names it with this size
    Hashed,  // and its bytes hash to the listed MD5 (code and the catalog)
};

// The stamp of a regular file; nothing for a missing file, a link, a folder or anything else.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace QVFramework::Download
