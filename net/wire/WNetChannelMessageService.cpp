/*
 * Translates between message objects and the session's wire frames. Outgoing, Serialize appends a
 * plain length, then header and payload under a single RC4 stream. Incoming, ReadBodyLength takes
 * the length from the ring, and once the body is in the message's buffer Deserialize deciphers it,
 * fills the header fields and inflates the payload if flagged. The raw variants handle the same
 * body layout without cipher or compression. The codec keeps no per-frame state, only its settings
 * and a borrowed cipher, whose key must be set before enciphered traffic.
 */
#include "net/wire/WNetChannelMessageService.h"

#include <algorithm>
#include <limits>
#include <new>

#include <zlib.h>

#include "frame/log/QVLog.h"
#include "net/wire/CircularBuffer.h"
#include "net/wire/Rc4Encrypt.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"
#include "net/wire/detail/Rc4Stream.h"

namespace QV::WNet::WNet::Base::Impl {

namespace {

void PutBigEndian32(std::uint32_t v, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

// Each byte is widened before shifting, so the result doesn't depend on host byte order: 00 00 01
// 02 gives 258.
std::uint32_t GetBigEndian32(const std::uint8_t* in) {
    return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) | in[3];
}

// The 8 plain header bytes into the message's header fields.
void ReadHeader(const std::uint8_t* header, QV::WNet::Impl::WNetIncomingMessage& message) {
    message.SetVersion(header[0]);
    message.SetIsCompress(header[1] != 0);
    message.SetGroup(header[2]);
    message.SetCMD(header[3]);
    message.SetSeq(GetBigEndian32(header + 4));
}

// Inflating grows the output by at most this much per step, so a small cap never allocates much.
constexpr std::size_t kInflateChunk = 64 * 1024;

}  // namespace

// Once a positive length is returned its bytes are gone from the ring, so the caller must remember
// it until the body arrives; calling again would read body bytes as a length.
int WNetChannelMessageService::ReadBodyLength(CircularBuffer& ring) const {
    if (ring.HowManyCanRead() < HeaderLengthBytesSize) {
        return 0;
    }
    const std::vector<std::uint8_t> bytes = ring.Read(HeaderLengthBytesSize);
    // The signed cast turns values from 0x80000000 up into negatives, so FF FF FF FF becomes -1
    // and fails the range check below.
    const auto length = static_cast<std::int32_t>(GetBigEndian32(bytes.data()));
    if (length <= 0 || length > maxBodyLength_) {
        return -1;
    }
    return length;
}

void WNetChannelMessageService::WriteHeader(const QV::WNet::Impl::WNetOutgoingMessage& message,
                                            std::uint8_t* out) const {
    out[0] = 1;
    out[1] = isCompress_ ? 1 : 0;
    out[2] = message.Group();
    out[3] = message.Cmd();
    PutBigEndian32(message.Seq(), out + 4);
}

std::vector<std::uint8_t> WNetChannelMessageService::SerializeRaw(
    const QV::WNet::Impl::WNetOutgoingMessage& message) const {
    const auto payload = message.Payload();
    std::vector<std::uint8_t> body(HeaderLength + payload.size());
    WriteHeader(message, body.data());
    std::copy(payload.begin(), payload.end(), body.begin() + HeaderLength);
    return body;
}

bool WNetChannelMessageService::Serialize(const QV::WNet::Impl::WNetOutgoingMessage& message,
                                          std::vector<std::uint8_t>& destination) const {
    const int payloadLength = message.PackDataLength();
    // PackDataLength may be smaller than the data buffer but not larger. The last test keeps
    // header plus payload within the signed 32-bit length field.
    if (payloadLength < 0 || static_cast<std::size_t>(payloadLength) > message.Data().size() ||
        payloadLength > std::numeric_limits<std::int32_t>::max() - HeaderLength) {
        return false;
    }
    const bool enciphered = message.Group() != 0 || message.Cmd() != 0;
    if (enciphered && (encrypt_ == nullptr || !encrypt_->HasKey())) {
        QV::QVLog::Error("Serialize Error! Rc4Encrypt is null");
        return false;
    }
    // Earlier contents stay in front, so several frames can be gathered in one buffer. A 5-byte
    // payload gives a body of 13, written as 00 00 00 0D, and grows the buffer by 17.
    const std::size_t start = destination.size();
    const std::size_t bodyLength = HeaderLength + static_cast<std::size_t>(payloadLength);
    try {
        destination.resize(start + HeaderLengthBytesSize + bodyLength);
    } catch (const std::bad_alloc&) {
        destination.resize(start);
        return false;
    }
    // Taken only after the resize, which may have moved the storage.
    std::uint8_t* out = destination.data() + start;
    PutBigEndian32(static_cast<std::uint32_t>(bodyLength), out);
    std::uint8_t* body = out + HeaderLengthBytesSize;
    WriteHeader(message, body);
    const std::span<const std::uint8_t> payload(message.Data().data(),
                                                static_cast<std::size_t>(payloadLength));
    if (!enciphered) {
        std::copy(payload.begin(), payload.end(), body + HeaderLength);
        return true;
    }
    // One pass over the payload: enciphered on its way into the stream.
    detail::Rc4Stream stream(encrypt_->KeyStream());
    // Header and payload share one stream, in this order: the payload continues at key stream byte
    // 8, just where Deserialize expects it. The length stays plain because the receiver needs it
    // before it has the body.
    stream.Apply(std::span<std::uint8_t>(body, HeaderLength));
    stream.Apply(payload, body + HeaderLength);
    return true;
}

bool WNetChannelMessageService::DeserializeRaw(QV::WNet::Impl::WNetIncomingMessage& message) const {
    std::vector<std::uint8_t>& buffer = message.Buffer();
    if (buffer.size() < static_cast<std::size_t>(HeaderLength)) {
        return false;
    }
    ReadHeader(buffer.data(), message);
    buffer.erase(buffer.begin(), buffer.begin() + HeaderLength);
    return true;
}

bool WNetChannelMessageService::Deserialize(QV::WNet::Impl::WNetIncomingMessage& message) const {
    if (encrypt_ == nullptr || !encrypt_->HasKey()) {
        return false;
    }
    std::vector<std::uint8_t>& buffer = message.Buffer();
    if (buffer.size() < static_cast<std::size_t>(HeaderLength)) {
        return false;
    }
    // One pass over the body: the header is deciphered aside and the payload moves to the front as it is
    // deciphered, so no second pass shifts it there.
    detail::Rc4Stream stream(encrypt_->KeyStream());
    std::uint8_t header[HeaderLength];
    // The header must go first, both to keep the key stream in step and because the next call
    // overwrites those 8 bytes.
    stream.Apply(std::span<const std::uint8_t>(buffer.data(), HeaderLength), header);
    // Output trails input by 8 bytes, so this relies on Apply working front to back: in a 13-byte
    // body, bytes 8 to 12 land on 0 to 4.
    stream.Apply(std::span<const std::uint8_t>(buffer).subspan(HeaderLength), buffer.data());
    buffer.resize(buffer.size() - HeaderLength);
    ReadHeader(header, message);
    // If inflating fails, the message already carries the new header fields and the still
    // compressed payload.
    if (message.IsCompress()) {
        auto inflated = DeCompressBuffer(message.Buffer());
        if (!inflated) {
            return false;
        }
        message.SetBuffer(std::move(*inflated));
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> WNetChannelMessageService::DeCompressBuffer(
    std::span<const std::uint8_t> data) const {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return std::nullopt;
    }
    // Created only after inflateInit succeeded, so every later return frees zlib's state exactly
    // once.
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};

    // zlib counts in uInt; feed the input in pieces that fit.
    constexpr std::size_t kMaxPiece = std::numeric_limits<uInt>::max();
    std::size_t inputUsed = 0;
    std::vector<std::uint8_t> out;
    std::size_t produced = 0;
    for (;;) {
        if (stream.avail_in == 0 && inputUsed < data.size()) {
            const std::size_t piece = std::min(kMaxPiece, data.size() - inputUsed);
            stream.next_in = const_cast<Bytef*>(data.data() + inputUsed);
            stream.avail_in = static_cast<uInt>(piece);
            inputUsed += piece;
        }
        // Room for one byte beyond the cap, so that overflowing it shows.
        if (produced == out.size()) {
            if (produced > maxInflatedBytes_) {
                return std::nullopt;
            }
            // With a cap of 100, the buffer gets 101 bytes: a 100-byte result fits and a 101st
            // byte is caught. The minimum of 1 below matters when the cap is the largest size_t
            // and adding 1 wraps to 0.
            const std::size_t room = std::min(kInflateChunk, maxInflatedBytes_ + 1 - produced);
            out.resize(produced + std::max<std::size_t>(room, 1));
        }
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        produced = out.size() - stream.avail_out;
        if (produced > maxInflatedBytes_) {
            return std::nullopt;
        }
        if (rc == Z_STREAM_END) {
            out.resize(produced);
            return out;
        }
        // Z_BUF_ERROR only means no progress was possible, so the loop continues if input or room
        // can still be supplied. Empty input ends here too.
        if (rc == Z_BUF_ERROR && stream.avail_in == 0 && inputUsed == data.size() && stream.avail_out > 0) {
            return std::nullopt;  // truncated: no more input and the stream has not ended
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return std::nullopt;
        }
    }
}

}  // namespace QV::WNet::WNet::Base::Impl
