#pragma once

namespace QV::WNet {

enum class WNetOutgoingMessageType {
    Error = 0,
    UserData = 1,  // every message the session makes
};

// Marker for messages the application hands to Send; the session's record is Impl::WNetOutgoingMessage.
class IWNetOutgoingMessage {
  public:
    virtual ~IWNetOutgoingMessage() = default;
};

}  // namespace QV::WNet
