#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "net/wire/IWNetOutgoingMessage.h"

namespace QV::WNet::Impl {

// One message to send. The payload buffer is reused across Encode calls and may be longer than the
// payload: only the first PackDataLength() bytes are sent.
class WNetOutgoingMessage : public IWNetOutgoingMessage {
  public:
    WNetOutgoingMessage() = default;

    // Grows the buffer when needed (never shrinks), copies `data` to its front and zeroes the rest.
    virtual void Encode(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> data);
    // Group, cmd, seq and length to 0; the buffer is kept for reuse.
    virtual void Reset();

    WNetOutgoingMessageType MessageType() const { return messageType_; }
    void SetMessageType(WNetOutgoingMessageType type) { messageType_ = type; }
    std::uint8_t Group() const { return group_; }
    std::uint8_t Cmd() const { return cmd_; }
    std::uint32_t Seq() const { return seq_; }
    void SetSeq(std::uint32_t seq) { seq_ = seq; }
    const std::vector<std::uint8_t>& Data() const { return data_; }
    int PackDataLength() const { return packDataLength_; }
    // The bytes that are sent.
    std::span<const std::uint8_t> Payload() const {
        return std::span<const std::uint8_t>(data_).first(static_cast<std::size_t>(packDataLength_));
    }

  private:
    WNetOutgoingMessageType messageType_ = WNetOutgoingMessageType::Error;
    std::uint8_t group_ = 0;
    std::uint8_t cmd_ = 0;
    std::uint32_t seq_ = 0;
    std::vector<std::uint8_t> data_;
    int packDataLength_ = 0;  // never above data_.size()
};

}  // namespace QV::WNet::Impl
