#pragma once

#include <cstdint>

namespace QVFramework::Download {

// One slice of a file as cut: [StartPosition, EndPosition), EndPosition exclusive. RecordedLength is the
// part already on disk when a saved record was resumed.
struct FileRangeInfo {
    int32_t Index = 0;
    int64_t StartPosition = 0;
    int64_t EndPosition = 0;
    int64_t TotalLength = 0;
    int64_t RecordedLength = 0;
};

}  // namespace QVFramework::Download
