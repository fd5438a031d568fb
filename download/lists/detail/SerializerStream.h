#pragma once
// What the list serializers share about their streams: reading one whole, closing it on every path, and the
// one message every failure carries.

#include <cstddef>
#include <ios>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace QVFramework::Download::detail {

inline constexpr std::string_view kSerializeFailure = "Serialize json exception ";
inline constexpr std::string_view kEndOfStream = "Unable to read beyond the end of the stream.";

// A whole stream's bytes. Not zeroed before the read fills them: a list is read in one go, and megabytes of
// zeroes would cost as much as the read.
struct StreamBytes {
    std::shared_ptr<char[]> data;  // shared: a list's texts may keep viewing them
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

// The stream's bytes from its position to its end. Throws std::ios_base::failure on a read error.
StreamBytes ReadRest(std::istream& stream);

// Closes a file stream (flushing what it holds); other streams hold nothing to release. False when the
// flush failed.
bool CloseStream(std::ios& stream);

// Runs work; any failure becomes StageworkException kSerializeFailure + its message. The stream is closed
// in every case.
template <typename Work>
auto Guarded(std::ios& stream, Work&& work) -> decltype(work());

[[noreturn]] void ThrowSerializeFailure(std::string_view message);
// Rethrows the exception being handled as the serialize failure.
[[noreturn]] void RethrowAsSerializeFailure();

template <typename Work>
auto Guarded(std::ios& stream, Work&& work) -> decltype(work()) {
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            if (!CloseStream(stream)) ThrowSerializeFailure("The stream could not be flushed.");
        } else {
            auto result = work();
            if (!CloseStream(stream)) ThrowSerializeFailure("The stream could not be flushed.");
            return result;
        }
    } catch (...) {
        CloseStream(stream);
        RethrowAsSerializeFailure();
    }
}

}  // namespace QVFramework::Download::detail
