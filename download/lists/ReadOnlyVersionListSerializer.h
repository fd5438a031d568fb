#pragma once
// The shipped list ("AssetBundle.json" in the read-only root): UTF-8 JSON, a leading byte-order mark
// accepted, unknown members skipped, absent ones left at their defaults. Closes its stream on every path;
// every failure is StageworkException "Serialize json exception " + the reason.

#include <istream>
#include <ostream>

#include "download/lists/LocalVersionList.h"
#include "frame/foundation/StageworkSerializer.h"

namespace QVFramework::Download {

class ReadOnlyVersionListSerializer : public StageworkSerializer<LocalVersionList> {
  public:
    // The record as compact JSON through QVUtility::Json. True, or it throws.
    bool Serialize(std::ostream& stream, const LocalVersionList& data) override;
    LocalVersionList Deserialize(std::istream& stream) override;
};

}  // namespace QVFramework::Download
