/*
 * Turns a version list into its binary form and back, in two layouts chosen by the withPriority
 * flag. Each public method only passes its flag to Write or Read, and these run their work inside
 * detail::Guarded.
 */
#include "download/lists/LocalVersionListSerializer.h"

#include <ios>
#include <string>

#include "download/lists/detail/BinaryVersionList.h"
#include "download/lists/detail/SerializerStream.h"

namespace QVFramework::Download {

namespace {

bool Write(std::ostream& stream, const LocalVersionList& data, bool withPriority) {
    return detail::Guarded(stream, [&] {
        // Built whole in memory first, so a failure while building puts no bytes in the stream.
        const std::string bytes = detail::WriteBinaryList(data, withPriority);
        if (!stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            throw std::ios_base::failure("The stream could not be written.");
        return true;
    });
}

LocalVersionList Read(std::istream& stream, bool withPriority) {
    return detail::Guarded(stream, [&] {
        detail::StreamBytes bytes = detail::ReadRest(stream);
        // The buffer is handed over, not copied; size is a separate member and stays readable
        // after the move.
        return detail::ReadBinaryList(std::move(bytes.data), bytes.size, withPriority);
    });
}

}  // namespace

bool LocalVersionListSerializer::Serialize(std::ostream& stream, const LocalVersionList& data) {
    return Write(stream, data, false);
}

LocalVersionList LocalVersionListSerializer::Deserialize(std::istream& stream) {
    return Read(stream, false);
}

bool LocalVersionListSerializerV2::Serialize(std::ostream& stream, const LocalVersionList& data) {
    return Write(stream, data, true);
}

LocalVersionList LocalVersionListSerializerV2::Deserialize(std::istream& stream) {
    return Read(stream, true);
}

}  // namespace QVFramework::Download
