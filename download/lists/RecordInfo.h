#pragma once
// The progress record of one update run ("RecordInfo.dat"): written and read with QVUtility::Json (ToJson,
// and ToObjectBeta, which turns the group keys back into integers).

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/core/Describe.h"

namespace QVFramework::Download {

struct GroupRecordInfo {
    int32_t downloadedCount = 0;
    int64_t downloadedLength = 0;

    bool operator==(const GroupRecordInfo& other) const = default;
};

QV_DESCRIBE(GroupRecordInfo, downloadedCount, downloadedLength)

struct RecordInfo {
    std::optional<std::string> versionMD5;  // the remote list the run belongs to; null when fresh
    int32_t downloadedCount = 0;            // files verified so far
    int64_t downloadedLength = 0;           // their bytes
    std::map<int32_t, GroupRecordInfo> groupRecordInfos;  // by group priority

    bool operator==(const RecordInfo& other) const = default;
};

QV_DESCRIBE(RecordInfo, versionMD5, downloadedCount, downloadedLength, groupRecordInfos)

}  // namespace QVFramework::Download
