/*
 * Builds the gateway's frames and takes received ones apart. On the way out EncodeFrame joins
 * header and payload with PlainBody, enciphers the result with Rc4 and puts the length in front.
 * On the way in FrameCutter collects stream pieces of any size and yields whole bodies, still
 * enciphered; Rc4 under the same key restores them and SplitBody separates header from payload.
 * Compression and Base64 are separate steps: the framing functions carry the header's compressed
 * byte without acting on it. Only FrameCutter keeps state between calls.
 */
#include "tools/gateway/GatewayCodec.h"

#include <array>
#include <climits>
#include <cstring>
#include <utility>

#include <zlib.h>

namespace gateway {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void PutBigEndian32(std::uint32_t value, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t GetBigEndian32(const std::uint8_t* in) {
    // Each byte is widened to 32 unsigned bits first; as a plain int, a top byte of 128 or more
    // would be shifted into the sign bit.
    return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) |
           std::uint32_t{in[3]};
}

// Gives the six-bit value of a Base64 character, or -1 for others. That includes '=', so the
// decoder has to deal with padding before it calls this.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// The span points into the text and copies nothing, so the text must outlive it.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The cipher only XORs a key stream onto the data, so the same call with the same key both
// enciphers and deciphers.
Bytes Rc4(std::string_view key, std::span<const std::uint8_t> data) {
    Bytes out(data.begin(), data.end());
    if (key.empty()) return out;  // no schedule exists for an empty key; callers never pass one
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The key repeats until all 256 entries are mixed: with 24 characters, entry 24 uses the
        // first one again.
        j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(key[i % key.size()]));
        std::swap(s[i], s[j]);
    }
    std::uint8_t i = 0;
    j = 0;
    for (std::uint8_t& byte : out) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        // The cast wraps the sum to stay within the table: 200 + 100 gives index 44.
        byte ^= s[static_cast<std::uint8_t>(s[i] + s[j])];
    }
    return out;
}

Bytes PlainBody(const FrameHeader& header, std::span<const std::uint8_t> payload) {
    Bytes body(kHeaderBytes + payload.size());
    body[0] = header.version;
    body[1] = header.compressed;
    body[2] = header.group;
    body[3] = header.cmd;
    PutBigEndian32(header.seq, body.data() + 4);
    // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!payload.empty()) std::memcpy(body.data() + kHeaderBytes, payload.data(), payload.size());
    return body;
}

std::optional<SplitFrame> SplitBody(std::span<const std::uint8_t> body) {
    // Exactly eight bytes is a valid body with an empty payload.
    if (body.size() < kHeaderBytes) return std::nullopt;
    SplitFrame frame;
    frame.header.version = body[0];
    frame.header.compressed = body[1];
    frame.header.group = body[2];
    frame.header.cmd = body[3];
    frame.header.seq = GetBigEndian32(body.data() + 4);
    frame.payload.assign(body.begin() + kHeaderBytes, body.end());
    return frame;
}

Bytes LengthPrefixed(std::span<const std::uint8_t> body) {
    Bytes frame(kLengthBytes + body.size());
    // The length counts the body without its own four bytes: a 5-byte payload makes a 13-byte
    // body, the field says 13 and the frame takes 17 bytes.
    PutBigEndian32(static_cast<std::uint32_t>(body.size()), frame.data());
    if (!body.empty()) std::memcpy(frame.data() + kLengthBytes, body.data(), body.size());
    return frame;
}

Bytes EncodeFrame(const FrameHeader& header, std::span<const std::uint8_t> payload, std::string_view key) {
    Bytes body = PlainBody(header, payload);
    // The length is added after enciphering and stays plain, so a receiver can cut frames without
    // the key.
    if (!key.empty()) body = Rc4(key, body);
    return LengthPrefixed(body);
}

std::string Base64Encode(std::span<const std::uint8_t> data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    const std::size_t rest = data.size() - i;
    // One byte left gives two characters and "==", two give three and "=". The single byte 0x41
    // becomes "QQ==".
    if (rest > 0) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (rest == 2) v |= std::uint32_t{data[i + 1]} << 8;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
    // Empty text passes and decodes to an empty result, which differs from the nullopt of a
    // failure.
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the final group; elsewhere '=' falls
            // through to Base64Value and is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            v[k] = Base64Value(c);
            if (v[k] < 0) return std::nullopt;
        }
        const std::uint32_t bits = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                                   (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        out.push_back(static_cast<std::uint8_t>(bits >> 16));
        // Each padding character drops one byte: "QQ==" yields one byte and "QUI=" two.
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(bits));
    }
    return out;
}

Bytes Deflate(std::span<const std::uint8_t> data) {
    // This is the worst-case size, so the buffer suffices even for data that grows; compress2 then
    // replaces it with the real length. Even empty input gives a non-empty stream, so an empty
    // result means failure.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK)
        return {};
    out.resize(size);
    return out;
}

std::optional<Bytes> Inflate(std::span<const std::uint8_t> data, std::size_t maxBytes) {
    // zlib takes the input length as an unsigned int, and a larger size would be cut short without
    // notice.
    if (data.size() > UINT_MAX) return std::nullopt;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    Bytes out;
    std::array<std::uint8_t, 16384> chunk;
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const std::size_t produced = chunk.size() - stream.avail_out;
        // Tested before the chunk is added, so the output never grows beyond maxBytes, however far
        // the data would expand. Exactly maxBytes is still accepted.
        if (out.size() + produced > maxBytes) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
        if (rc == Z_OK && produced == 0 && stream.avail_in == 0) rc = Z_DATA_ERROR;  // truncated stream
    }
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

void FrameCutter::Append(std::span<const std::uint8_t> data) {
    // Drop what was consumed before growing, so the buffer holds at most one partial frame plus the new
    // bytes.
    if (readAt_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(readAt_));
        readAt_ = 0;
    }
    pending_.insert(pending_.end(), data.begin(), data.end());
}

FrameCutter::Result FrameCutter::Next(Bytes* body, std::int64_t* badLength) {
    // Bytes before readAt_ were already handed out. Moving this index instead of erasing per frame
    // lets many small frames be cut without shifting the rest each time.
    const std::size_t available = pending_.size() - readAt_;
    if (available < kLengthBytes) return Result::NeedMore;
    const auto length = static_cast<std::int32_t>(GetBigEndian32(pending_.data() + readAt_));
    // The field is read as signed, so 0xFFFFFFFF becomes -1 and fails the first test before the
    // cast in the second. The check precedes the wait for the body, so an oversized length is
    // reported once four bytes are in. readAt_ stays put, so later calls report it again.
    if (length < static_cast<std::int32_t>(kHeaderBytes) ||
        static_cast<std::size_t>(length) > maxBodyBytes_) {
        *badLength = length;
        return Result::BadLength;
    }
    // Nothing is consumed yet: with length 13 and 10 bytes available, only 6 belong to the body,
    // and the next call reads the same length again.
    if (available - kLengthBytes < static_cast<std::size_t>(length)) return Result::NeedMore;
    const auto begin = pending_.begin() + static_cast<std::ptrdiff_t>(readAt_ + kLengthBytes);
    body->assign(begin, begin + length);
    readAt_ += kLengthBytes + static_cast<std::size_t>(length);
    return Result::Body;
}

}  // namespace gateway
