#pragma once
// The gateway's own session bytes: RC4, the 8-byte header, length-prefixed frames, Base64 and zlib.
// Written apart from the client's codec on purpose, so a fault in one is caught by the other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kLengthBytes = 4;

struct FrameHeader {
    std::uint8_t version = 1;
    std::uint8_t compressed = 0;
    std::uint8_t group = 0;
    std::uint8_t cmd = 0;
    std::uint32_t seq = 0;
};

std::span<const std::uint8_t> AsBytes(std::string_view text);
std::string AsText(std::span<const std::uint8_t> bytes);

// RC4 with a fresh state per call: the key schedule over the key's bytes, then the stream from its start.
Bytes Rc4(std::string_view key, std::span<const std::uint8_t> data);

// Header and payload, plain.
Bytes PlainBody(const FrameHeader& header, std::span<const std::uint8_t> payload);

struct SplitFrame {
    FrameHeader header;
    Bytes payload;
};
// Empty when the body is shorter than the header.
std::optional<SplitFrame> SplitBody(std::span<const std::uint8_t> body);

// The length field (big-endian, body size) followed by the body as given.
Bytes LengthPrefixed(std::span<const std::uint8_t> body);
// A whole frame; the body is enciphered under `key` unless the key is empty.
Bytes EncodeFrame(const FrameHeader& header, std::span<const std::uint8_t> payload, std::string_view key);

std::string Base64Encode(std::span<const std::uint8_t> data);
// Standard alphabet with padding; empty on any other character or a bad length.
std::optional<Bytes> Base64Decode(std::string_view text);

// zlib stream with its header.
Bytes Deflate(std::span<const std::uint8_t> data);
std::optional<Bytes> Inflate(std::span<const std::uint8_t> data, std::size_t maxBytes);

// Cuts a received byte stream into frame bodies.
class FrameCutter {
  public:
    explicit FrameCutter(std::size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

    enum class Result { Body, NeedMore, BadLength };
    void Append(std::span<const std::uint8_t> data);
    // Body: *body holds the next frame's body. BadLength: *badLength holds the length field read; the
    // stream cannot be cut any further.
    Result Next(Bytes* body, std::int64_t* badLength);

  private:
    std::size_t maxBodyBytes_;
    Bytes pending_;
    std::size_t readAt_ = 0;
};

}  // namespace gateway
