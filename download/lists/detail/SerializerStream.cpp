/*
 * Reads a stream whole, closes file streams and gives failures one common message prefix. ReadRest
 * sizes its buffer up front if the stream can seek and otherwise collects blocks until the input
 * ends.
 */
#include "download/lists/detail/SerializerStream.h"

#include <exception>
#include <fstream>
#include <string>

#include "frame/foundation/StageworkException.h"

namespace QVFramework::Download::detail {

StreamBytes ReadRest(std::istream& stream) {
    StreamBytes bytes;
    // One read of the known length where the stream can say it, as files can.
    const std::istream::pos_type at = stream.tellg();
    // If seeking fails, control falls through to the block-wise read below.
    if (at != std::istream::pos_type(-1) && stream.seekg(0, std::ios::end)) {
        const std::istream::pos_type end = stream.tellg();
        stream.seekg(at);
        if (end != std::istream::pos_type(-1) && end >= at) {
            bytes.size = static_cast<std::size_t>(end - at);
            // At least one char, so data is not null even for an empty stream.
            bytes.data.reset(new char[bytes.size == 0 ? 1 : bytes.size]);
            stream.read(bytes.data.get(), static_cast<std::streamsize>(bytes.size));
            if (stream.gcount() != static_cast<std::streamsize>(bytes.size))
                throw std::ios_base::failure("The stream could not be read.");
            return bytes;
        }
    }
    // The failed attempt may have left error flags, which would make every further read fail at
    // once.
    stream.clear();
    std::string text;
    char buffer[16384];
    // The last short block sets the fail state, yet its bytes count: 40000 bytes arrive as 16384,
    // 16384 and 7232.
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(stream.gcount()));
    if (stream.bad()) throw std::ios_base::failure("The stream could not be read.");
    bytes.size = text.size();
    bytes.data.reset(new char[bytes.size == 0 ? 1 : bytes.size]);
    text.copy(bytes.data.get(), bytes.size);
    return bytes;
}

bool CloseStream(std::ios& stream) {
    auto* file = dynamic_cast<std::filebuf*>(stream.rdbuf());
    // An already closed file counts as success, so Guarded can close again on its failure path.
    if (file == nullptr || !file->is_open()) return true;
    return file->close() != nullptr;
}

void ThrowSerializeFailure(std::string_view message) {
    throw StageworkException(std::string(kSerializeFailure) + std::string(message));
}

void RethrowAsSerializeFailure() {
    try {
        // Needs an exception in flight, so call it only from a catch block; without one, this ends
        // the program.
        throw;
    } catch (const std::exception& e) {
        // The same words serve reading and writing; an already wrapped failure passes as it is.
        const std::string_view text = e.what();
        if (text.starts_with(kSerializeFailure)) throw;
        throw StageworkException(std::string(kSerializeFailure) + e.what(), std::current_exception());
    } catch (...) {
        throw StageworkException(std::string(kSerializeFailure) + "unknown failure",
                                 std::current_exception());
    }
}

}  // namespace QVFramework::Download::detail
