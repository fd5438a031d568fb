/*
 * Fills and clears a reusable outgoing message: Encode stores group, cmd and payload, while Reset
 * zeroes the header values and leaves the message type and buffer alone.
 */
#include "net/wire/WNetOutgoingMessage.h"

#include <algorithm>
#include <limits>

#include "net/wire/WNetException.h"

namespace QV::WNet::Impl {

void WNetOutgoingMessage::Encode(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> data) {
    // The frame's length field is a signed 32-bit count of header and payload.
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 8)) {
        throw WNetException("Outgoing message payload is too large.");
    }
    group_ = group;
    cmd_ = cmd;
    packDataLength_ = static_cast<int>(data.size());
    if (data_.size() < data.size()) {
        data_.resize(data.size());
    }
    std::copy(data.begin(), data.end(), data_.begin());
    // A shorter payload must not leave older bytes behind: 4 bytes after 10 would otherwise keep
    // old data at indexes 4 to 9.
    std::fill(data_.begin() + static_cast<std::ptrdiff_t>(data.size()), data_.end(), std::uint8_t{0});
}

void WNetOutgoingMessage::Reset() {
    group_ = 0;
    cmd_ = 0;
    seq_ = 0;
    packDataLength_ = 0;
}

}  // namespace QV::WNet::Impl
