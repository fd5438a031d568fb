#include "net/wire/WNetIncomingMessage.h"

namespace QV::WNet::Impl {

void WNetIncomingMessage::Reset() {
    messageType_ = WNetIncomingMessageType::Error;
    errorCode_ = -1;
    errorMsg_.clear();
    version_ = 0;
    isCompress_ = false;
    seq_ = 0;
    group_ = 0;
    cmd_ = 0;
    // Drop the storage too: a pooled message must not pin a large frame body.
    std::vector<std::uint8_t>().swap(buffer_);
}

}  // namespace QV::WNet::Impl
