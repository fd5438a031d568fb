#pragma once
// The remote version list ("StageworkVersion.dat"), as the content server gives it.

#include <string>
#include <vector>

#include "download/lists/Resource.h"
#include "engine/core/Describe.h"
#include "frame/util/JsonValue.h"

namespace QVFramework::Download {

struct UpdatableVersionList {
    bool isValid = false;  // set by a successful parse; never serialized
    std::string version;
    std::string createDate;
    std::vector<Resource> manifiest;  // priority carries the download group

    // Throws StageworkException "Data is invalid." unless the list came from a successful parse.
    const std::vector<Resource>& GetResources() const;
};

QV_DESCRIBE(UpdatableVersionList, version, createDate, manifiest)

void QvReadJson(const JsonValue& json, UpdatableVersionList& list);

}  // namespace QVFramework::Download
