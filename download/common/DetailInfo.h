#pragma once
// The progress snapshot of an update run that the scripts receive; every field is theirs to read and write.

#include <cstdint>
#include <map>

#include "download/common/GroupInfo.h"

namespace QVFramework::Download {

struct DetailInfo {
    float speed = 0;  // bytes per second of the download counter; 0 outside Update and RetryUpdate
    int currentFileCount = 0;
    int totalFileCount = 0;
    int64_t currentLength = 0;  // verified bytes
    int64_t totalLength = 0;
    int deepCheckedCount = 0;
    int totalDeepCheckCount = 0;
    float progress = 0;  // 0 to 1
    int state = 0;       // a DownloadState
    bool stateChanged = false;
    std::map<int, GroupInfo> groupInfos;  // by priority
};

}  // namespace QVFramework::Download
