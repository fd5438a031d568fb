#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace QV::WNet {
class CircularBuffer;
}
namespace QV::WNet::Encrypt::Impl {
class Rc4Encrypt;
}
namespace QV::WNet::Impl {
class WNetIncomingMessage;
class WNetOutgoingMessage;
}  // namespace QV::WNet::Impl

namespace QV::WNet::WNet::Base::Impl {

// The session frame codec, one per session. A frame is a big-endian signed 32-bit length (8 + payload),
// then version, compressed flag, group, cmd, big-endian seq and the payload. Everything after the length
// is one RC4 unit under the session key, enciphered afresh per frame; the client sends (0, 0) plain and
// deciphers every received body. Not locked: the session uses it on the network thread only.
class WNetChannelMessageService {
  public:
    static constexpr int HeaderLength = 8;
    static constexpr int HeaderLengthBytesSize = 4;
    // Limits on what the server may make us hold: a frame body and an inflated payload.
    static constexpr int kDefaultMaxBodyLength = 16 * 1024 * 1024 + HeaderLength;
    static constexpr std::size_t kDefaultMaxInflatedBytes = 16 * 1024 * 1024;

    // Not owned: the session keeps its cipher alive as long as the codec. Null leaves the codec unable to
    // encipher or decipher (Serialize and Deserialize then fail).
    void SetEncrypt(Encrypt::Impl::Rc4Encrypt* encrypt) { encrypt_ = encrypt; }

    // 0 while fewer than 4 bytes are readable (nothing consumed). Otherwise takes the 4 length bytes and
    // returns the body length, or -1 when it is 0, negative or above MaxBodyLength() (bytes stay consumed).
    int ReadBodyLength(CircularBuffer& ring) const;

    // Appends one whole frame to `destination`; false, leaving it as it was, when the message cannot be
    // framed (no cipher or no key for an enciphered one, a length beyond the buffer). Never throws.
    bool Serialize(const QV::WNet::Impl::WNetOutgoingMessage& message,
                   std::vector<std::uint8_t>& destination) const;
    // The plain header (version 1) and the first PackDataLength() bytes of the payload.
    std::vector<std::uint8_t> SerializeRaw(const QV::WNet::Impl::WNetOutgoingMessage& message) const;

    // The message's buffer holds a received body: deciphers it, reads the header into the message, leaves
    // the payload as the buffer and inflates it when the compressed flag is set. False on any failure
    // (no cipher, a body shorter than the header, bad zlib data, inflated data above the cap). Never throws.
    bool Deserialize(QV::WNet::Impl::WNetIncomingMessage& message) const;
    // The same on a plain body, without deciphering or inflating; false (message unchanged) when the body
    // is shorter than the header.
    bool DeserializeRaw(QV::WNet::Impl::WNetIncomingMessage& message) const;
    // zlib inflate (stream with its header); empty on bad or truncated data or output above the cap.
    std::optional<std::vector<std::uint8_t>> DeCompressBuffer(std::span<const std::uint8_t> data) const;

    std::size_t MaxInflatedBytes() const { return maxInflatedBytes_; }
    void SetMaxInflatedBytes(std::size_t bytes) { maxInflatedBytes_ = bytes; }
    int MaxBodyLength() const { return maxBodyLength_; }
    void SetMaxBodyLength(int bytes) { maxBodyLength_ = bytes; }

    // Written into the compressed byte of outgoing headers; always false.
    bool IsCompress() const { return isCompress_; }

  private:
    void WriteHeader(const QV::WNet::Impl::WNetOutgoingMessage& message, std::uint8_t* out) const;

    bool isCompress_ = false;
    Encrypt::Impl::Rc4Encrypt* encrypt_ = nullptr;
    std::size_t maxInflatedBytes_ = kDefaultMaxInflatedBytes;
    int maxBodyLength_ = kDefaultMaxBodyLength;
};

}  // namespace QV::WNet::WNet::Base::Impl
