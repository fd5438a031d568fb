#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/wire/WNetConnectStatus.h"

namespace QV::WNet {

// Kinds of received messages and session events; a set of them is a bit mask (disabled kinds of a
// connection), so Error (0) belongs to no set.
enum class WNetIncomingMessageType : int {
    Error = 0,
    StatusChange = 1,
    Data = 4,
    DebugMessage = 8,
    WarningMessage = 16,
    ErrorMessage = 32,
    HeartBeatMessage = 64,
};

constexpr WNetIncomingMessageType operator|(WNetIncomingMessageType a, WNetIncomingMessageType b) {
    return static_cast<WNetIncomingMessageType>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr WNetIncomingMessageType operator&(WNetIncomingMessageType a, WNetIncomingMessageType b) {
    return static_cast<WNetIncomingMessageType>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr WNetIncomingMessageType operator~(WNetIncomingMessageType a) {
    return static_cast<WNetIncomingMessageType>(~static_cast<int>(a));
}

// One received frame or session event, as the application reads it.
class IWNetIncomingMessage {
  public:
    virtual ~IWNetIncomingMessage() = default;

    virtual WNetIncomingMessageType MessageType() const = 0;
    virtual std::uint8_t Group() const = 0;
    virtual std::uint8_t CMD() const = 0;
    // The payload of a data message; empty for events.
    virtual const std::vector<std::uint8_t>& Data() const = 0;
    virtual int ErrorCode() const = 0;
    virtual const std::string& ErrorMsg() const = 0;
    virtual const std::string& Domain() const = 0;
    virtual const std::string& ServerAddress() const = 0;
    virtual int Port() const = 0;
    // Milliseconds spent resolving, for a name-resolution failure.
    virtual std::int64_t ResolveTime() const = 0;
    virtual WNetConnectStatus ConnectStatus() const = 0;
};

}  // namespace QV::WNet
