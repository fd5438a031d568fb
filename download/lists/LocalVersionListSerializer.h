#pragma once
// The installed list ("AssetBundle.json" in the read-write root, binary despite its name), and its V2 layout
// with the priority, which no file uses. Both close the stream they are given, on failure too; every failure
// is StageworkException "Serialize json exception " + the reason.

#include <istream>
#include <ostream>

#include "download/lists/LocalVersionList.h"
#include "frame/foundation/StageworkSerializer.h"

namespace QVFramework::Download {

class LocalVersionListSerializer : public StageworkSerializer<LocalVersionList> {
  public:
    // An empty version is written as "version". True, or it throws.
    bool Serialize(std::ostream& stream, const LocalVersionList& data) override;
    // Entries read back with priority 0 and zipPath "" where the list has none.
    LocalVersionList Deserialize(std::istream& stream) override;
};

class LocalVersionListSerializerV2 : public StageworkSerializer<LocalVersionList> {
  public:
    bool Serialize(std::ostream& stream, const LocalVersionList& data) override;
    LocalVersionList Deserialize(std::istream& stream) override;
};

}  // namespace QVFramework::Download
