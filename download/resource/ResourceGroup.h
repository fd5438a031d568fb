#pragma once
// One priority group of an update run, as the updater counts it.

#include <cstdint>

namespace QVFramework::Download {

// Idle until every file of the group is counted, then Completed or Failed; Callback once its completion has
// been posted. Nothing sets Downloading.
enum class GroupDownloadState { Idle = 0, Downloading = 1, Completed = 2, Failed = 3, Callback = 4 };

struct ResourceGroup {
    int32_t Priority = 0;
    int32_t SuccessCount = 0;
    int32_t FailedCount = 0;
    int32_t TotalCount = 0;
    int64_t CurrentLength = 0;  // bytes, uncompressed
    int64_t TotalLength = 0;
    GroupDownloadState State = GroupDownloadState::Idle;
};

}  // namespace QVFramework::Download
