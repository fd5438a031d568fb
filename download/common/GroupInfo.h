#pragma once
// One priority group's progress, as the scripts see it; filled from a download group of the updater.

#include <cstdint>

namespace QVFramework::Download {

struct GroupInfo {
    int priority = 0;
    int successCount = 0;
    int failedCount = 0;
    int totalCount = 0;
    int64_t currentLength = 0;
    int64_t totalLength = 0;

    // currentLength / totalLength; 1 for a group with nothing to download (total 0).
    float Progress() const {
        return totalLength == 0 ? 1.0f : static_cast<float>(currentLength) / static_cast<float>(totalLength);
    }
};

}  // namespace QVFramework::Download
