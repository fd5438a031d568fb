/*
 * Turns a version list into bytes and back. Writing appends the fields to one string in a fixed
 * order; reading moves a cursor over the buffer in the same order and checks the remaining length
 * before it takes anything. Both functions have to be called with the same withPriority for the
 * same data, since the bytes carry no mark of their layout.
 */
#include "download/lists/detail/BinaryVersionList.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "download/common/SevenBitText.h"
#include "download/lists/detail/SerializerStream.h"

namespace QVFramework::Download::detail {

namespace {

// The fewest bytes an entry takes: two empty texts (one byte each), size and the archive flag.
constexpr size_t kSmallestEntry = 1 + 1 + 4 + 4;
// Stands in for an empty version on writing, so a list saved without a version reads back with
// this text.
constexpr std::string_view kDefaultVersion = "version";

void WriteInt32(std::string& out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    // Shifted out low byte first, so the machine's own byte order does not matter: 300 becomes 2C
    // 01 00 00 and -1 becomes FF FF FF FF.
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    out.append(bytes, 4);
}

void WriteText(std::string& out, std::string_view text) {
    AppendSevenBitText(out, text);
}

class Reader {
  public:
    Reader(std::string_view bytes, std::shared_ptr<const char[]> keeper)
        : bytes_(bytes), keeper_(std::move(keeper)) {}

    size_t Left() const { return bytes_.size() - at_; }

    int32_t ReadInt32() {
        Need(4);
        // Read as unsigned, since a signed char such as 0xFF would be sign-extended and spill into
        // the higher bytes.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
        at_ += 4;
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }

    // A view into the list's bytes, which the text keeps alive.
    ListText ReadText() {
        const uint32_t length = ReadLength();
        Need(length);
        const std::string_view text = bytes_.substr(at_, length);
        at_ += length;
        return length == 0 ? ListText() : ListText(text, keeper_);
    }

  private:
    void Need(size_t count) const {
        // Compares with what is left instead of adding to at_, so a huge count cannot wrap. The
        // cursor moves only after this check, which keeps at_ within the buffer and Left() from
        // underflowing.
        if (Left() < count) throw std::runtime_error(std::string(kEndOfStream));
    }

    // At most five bytes, within 31 bits.
    uint32_t ReadLength() {
        uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            Need(1);
            // Seven bits per byte, lowest group first, the top bit telling that another byte
            // follows: AC 02 gives 44 + (2 << 7) = 300.
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            // The fifth byte has room for bits 28 to 31 only; a larger value would lose bits in
            // the shift or ask for a sixth byte. Values 08 to 0F get past this test but set bit
            // 31, so the range check below refuses them.
            if (shift == 28 && byte > 0x0F)
                throw std::runtime_error("Too many bytes in what should have been a 7-bit encoded integer.");
            value |= static_cast<uint32_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                if (value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
                    throw std::runtime_error("The text length is invalid.");
                return value;
            }
        }
        throw std::runtime_error("Too many bytes in what should have been a 7-bit encoded integer.");
    }

    std::string_view bytes_;
    std::shared_ptr<const char[]> keeper_;
    size_t at_ = 0;
};

}  // namespace

std::string WriteBinaryList(const LocalVersionList& list, bool withPriority) {
    std::string out;
    // Only an estimate to save regrowth: archive names are not counted, and the string still grows
    // when needed.
    size_t estimate = 16 + list.version.size();
    for (const Resource& entry : list.manifiest) estimate += 16 + entry.md5.size() + entry.path.size();
    out.reserve(estimate);
    WriteText(out, list.version.empty() ? kDefaultVersion : std::string_view(list.version));
    if (list.manifiest.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("Too many entries for the list.");
    WriteInt32(out, static_cast<int32_t>(list.manifiest.size()));
    for (const Resource& entry : list.manifiest) {
        WriteText(out, entry.md5);
        WriteText(out, entry.path);
        WriteInt32(out, entry.size);
        if (withPriority) WriteInt32(out, entry.priority);
        // An archive name that is set but empty counts as absent: the flag is 0 and no text
        // follows.
        const bool hasZipPath = entry.zipPath.has_value() && !entry.zipPath->empty();
        WriteInt32(out, hasZipPath ? 1 : 0);
        if (hasZipPath) WriteText(out, *entry.zipPath);
    }
    return out;
}

LocalVersionList ReadBinaryList(std::shared_ptr<const char[]> bytes, size_t size, bool withPriority) {
    Reader reader(std::string_view(bytes.get(), size), bytes);
    LocalVersionList list;
    list.version = reader.ReadText().String();
    const int32_t count = reader.ReadInt32();
    // Bounded by what is left before anything is allocated: a forged count must not reserve gigabytes.
    const size_t smallest = kSmallestEntry + (withPriority ? 4 : 0);
    // Dividing avoids the overflow a multiplication could bring. With 100 bytes left, at most 10
    // entries pass without priority (10 bytes each) and 7 with it (14 each). The sign is tested
    // first because the cast would make -1 huge.
    if (count < 0 || static_cast<size_t>(count) > reader.Left() / smallest)
        throw std::runtime_error(std::string(kEndOfStream));
    list.manifiest.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Resource& entry = list.manifiest.emplace_back();
        entry.md5 = reader.ReadText();
        entry.path = reader.ReadText();
        entry.size = reader.ReadInt32();
        if (withPriority) entry.priority = reader.ReadInt32();
        // Any nonzero flag means a name follows. For 0 the field gets an empty text, which
        // WriteBinaryList writes as flag 0 again.
        entry.zipPath = reader.ReadInt32() != 0 ? reader.ReadText() : ListText();
    }
    return list;
}

}  // namespace QVFramework::Download::detail
