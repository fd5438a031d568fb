#pragma once
// The installed list's binary body: version, count, then per entry md5, path, size, [priority,] the archive
// flag and the archive name. Little-endian int32s; texts as a 7-bit length prefix and their UTF-8 bytes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "download/lists/LocalVersionList.h"

namespace QVFramework::Download::detail {

// withPriority: the V2 layout, priority between size and the archive flag.
std::string WriteBinaryList(const LocalVersionList& list, bool withPriority);
// Throws std::runtime_error naming the fault: the end-of-stream text for a list cut short, also for a count
// that the bytes left cannot hold (checked before anything is allocated for it). Bytes after the last entry
// are ignored.
// The entries' texts are views into `bytes`, which they keep alive.
LocalVersionList ReadBinaryList(std::shared_ptr<const char[]> bytes, size_t size, bool withPriority);

}  // namespace QVFramework::Download::detail
