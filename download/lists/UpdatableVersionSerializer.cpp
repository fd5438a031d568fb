/*
 * Reads and writes the remote list as JSON, marking a list it has read as valid.
 */
#include "download/lists/UpdatableVersionSerializer.h"

#include "download/lists/detail/JsonVersionList.h"

namespace QVFramework::Download {

bool UpdatableVersionSerializer::Serialize(std::ostream& stream, const UpdatableVersionList& data) {
    return detail::WriteJsonList(stream, data);
}

UpdatableVersionList UpdatableVersionSerializer::Deserialize(std::istream& stream) {
    UpdatableVersionList list = detail::ReadJsonList<UpdatableVersionList>(stream);
    // Not reached when parsing throws; GetResources refuses a list without this flag.
    list.isValid = true;
    return list;
}

}  // namespace QVFramework::Download
