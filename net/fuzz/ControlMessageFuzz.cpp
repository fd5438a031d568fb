// Feeds arbitrary payloads to the session's control messages: the first byte picks the message (handshake,
// reconnect reply, heartbeat reply, server resend pack, kick, logged in elsewhere) and the context it
// arrives in; the rest is its payload. Nothing may crash, and every event text stays within the bound.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/fuzz/FuzzSession.h"

namespace QV::WNet::fuzz {
namespace {

constexpr std::uint8_t kCommands[] = {1, 2, 3, 8, 9};

void Run(std::uint8_t pick, std::span<const std::uint8_t> payload) {
    const bool handshake = (pick & 0x07) == 0x07;
    const WNetConnectContext context =
        (pick & 0x08) != 0 ? WNetConnectContext::Reconnect : WNetConnectContext::NewConnect;
    FuzzOwner owner;
    FuzzSession session(owner, handshake ? WNetConnectStatus::VerifyConnecting : WNetConnectStatus::Connected,
                        context);
    if (handshake) {
        session.Receive(payload);  // the handshake frame carries no header
    } else {
        // The plain frame body: version, compressed, group 0, cmd, seq 0, then the payload.
        std::vector<std::uint8_t> body = {1, 0, 0, kCommands[(pick & 0x07) % std::size(kCommands)],
                                          0, 0, 0, 0};
        body.insert(body.end(), payload.begin(), payload.end());
        session.Receive(body);
    }
    session.Pass();
}

}  // namespace
}  // namespace QV::WNet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0) QV::WNet::fuzz::Run(data[0], {data + 1, size - 1});
    return 0;
}
