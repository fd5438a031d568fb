/*
 * Reads and writes a LocalVersionList as JSON by passing each call to the helper templates in
 * detail, with no state kept between calls.
 */
#include "download/lists/ReadOnlyVersionListSerializer.h"

#include "download/lists/detail/JsonVersionList.h"

namespace QVFramework::Download {

bool ReadOnlyVersionListSerializer::Serialize(std::ostream& stream, const LocalVersionList& data) {
    return detail::WriteJsonList(stream, data);
}

LocalVersionList ReadOnlyVersionListSerializer::Deserialize(std::istream& stream) {
    return detail::ReadJsonList<LocalVersionList>(stream);
}

}  // namespace QVFramework::Download
