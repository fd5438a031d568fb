// Feeds an arbitrary byte stream to the session's receive path as a socket would deliver it: the receive
// ring cuts length-prefixed frames in chunks of a size the first byte picks, each body is deciphered (the
// target enciphers it as the server would), inflated when marked, and offered to the control filters
// before it counts as data. The first body of a stream may be the handshake.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/fuzz/FuzzSession.h"
#include "net/session/detail/ReceiveRing.h"
#include "net/wire/WNetChannelMessageService.h"

namespace QV::WNet::fuzz {
namespace {

void Run(std::uint8_t pick, std::span<const std::uint8_t> stream) {
    const std::size_t chunk = 1 + (pick & 0x3F) * 97;  // 1 to 6112 bytes per receive
    const WNetConnectStatus status =
        (pick & 0x40) != 0 ? WNetConnectStatus::VerifyConnecting : WNetConnectStatus::Connected;
    const WNetConnectContext context =
        (pick & 0x80) != 0 ? WNetConnectContext::Reconnect : WNetConnectContext::NewConnect;
    FuzzOwner owner;
    FuzzSession session(owner, status, context);
    detail::ReceiveRing ring(64);  // small, so long frames make it grow
    WNet::Base::Impl::WNetChannelMessageService cutter;
    std::size_t at = 0;
    while (at < stream.size()) {
        const int space = ring.PrepareSpace();
        if (space <= 0) __builtin_trap();  // the ring always makes room
        const std::size_t count = std::min({chunk, stream.size() - at, static_cast<std::size_t>(space)});
        std::memcpy(ring.WriteStart(), stream.data() + at, count);
        ring.MoveWritePosition(static_cast<int>(count));
        at += count;
        const bool cut =
            ring.CutFrames(cutter, [&](std::vector<std::uint8_t> body) { session.Receive(body); });
        session.Pass();
        if (!cut) return;  // a bad length field stops receiving, as on a socket
    }
}

}  // namespace
}  // namespace QV::WNet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0) QV::WNet::fuzz::Run(data[0], {data + 1, size - 1});
    return 0;
}
