#pragma once
// The remote list ("StageworkVersion.dat"): JSON as the shipped list, with "createDate" and the entries'
// download groups. A successful parse sets isValid. Closes its stream on every path; every failure is
// StageworkException "Serialize json exception " + the reason.

#include <istream>
#include <ostream>

#include "download/lists/UpdatableVersionList.h"
#include "frame/foundation/StageworkSerializer.h"

namespace QVFramework::Download {

class UpdatableVersionSerializer : public StageworkSerializer<UpdatableVersionList> {
  public:
    // The record as compact JSON through QVUtility::Json (isValid is not written). True, or it throws.
    bool Serialize(std::ostream& stream, const UpdatableVersionList& data) override;
    UpdatableVersionList Deserialize(std::istream& stream) override;
};

}  // namespace QVFramework::Download
