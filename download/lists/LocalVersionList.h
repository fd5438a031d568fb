#pragma once
// The shipped (read-only, JSON) and the installed (read-write, binary) version lists.

#include <string>
#include <vector>

#include "download/lists/Resource.h"
#include "engine/core/Describe.h"
#include "frame/util/JsonValue.h"

namespace QVFramework::Download {

struct LocalVersionList {
    std::string version;
    std::vector<Resource> manifiest;  // the name as stored

    // At least one entry.
    bool IsValid() const { return !manifiest.empty(); }
    const std::vector<Resource>& GetResources() const { return manifiest; }

    bool operator==(const LocalVersionList& other) const = default;
};

QV_DESCRIBE(LocalVersionList, version, manifiest)

void QvReadJson(const JsonValue& json, LocalVersionList& list);

}  // namespace QVFramework::Download
