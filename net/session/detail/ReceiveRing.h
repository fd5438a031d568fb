#pragma once
// The receive side of a frame stream: bytes arrive at the write position of a ring, whole frame bodies are
// cut from its read side. One thread at a time.

#include <cstdint>
#include <utility>
#include <vector>

#include "net/wire/CircularBuffer.h"
#include "net/wire/WNetChannelMessageService.h"

namespace QV::WNet::detail {

class ReceiveRing {
  public:
    explicit ReceiveRing(int capacity) : buffer_(capacity) {}

    // Free bytes at the write position, doubling a full ring first (full without a whole frame: a frame
    // longer than the ring).
    int PrepareSpace();
    std::uint8_t* WriteStart() { return buffer_.Array().data() + buffer_.WritePosition(); }
    void MoveWritePosition(int bytes) { buffer_.MoveWritePosition(bytes); }

    // Hands every whole frame body (length field removed) to onBody, in order; false on a bad length field.
    template <typename OnBody>
    bool CutFrames(const WNet::Base::Impl::WNetChannelMessageService& cutter, OnBody&& onBody) {
        for (;;) {
            if (bodyLength_ == 0) {
                const int length = cutter.ReadBodyLength(buffer_);
                if (length == 0) return true;
                if (length < 0) return false;
                bodyLength_ = length;
            }
            if (buffer_.HowManyCanRead() < bodyLength_) return true;
            std::vector<std::uint8_t> body = buffer_.Read(bodyLength_);
            bodyLength_ = 0;
            onBody(std::move(body));
        }
    }

    // Empty, at the same size.
    void Reset() {
        buffer_.Reset();
        bodyLength_ = 0;
    }
    void Dispose() { buffer_.Dispose(); }

  private:
    CircularBuffer buffer_;
    int bodyLength_ = 0;  // body length of the frame being waited for; 0 when none
};

}  // namespace QV::WNet::detail
