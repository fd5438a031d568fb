/*
 * Saves and restores how far each slice of a partial file has come, as a trailer behind the file's
 * data. Create is the reading side: it checks the header, wraps the record bytes in a
 * RecordReader, and Deserialize picks the body reader by the version text. SaveData is the writing
 * side: Serialize builds the record with the writer for the current version, and the header goes
 * in front of it. Both sides must agree byte for byte, so a changed layout needs a new version
 * with an entry in both maps. A trailer that fails a check gives way to a default record.
 */
#include "download/manager/RangeDownloadInfo.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include "download/common/Log.h"
#include "download/common/SevenBitText.h"
#include "download/manager/FileStream.h"
#include "frame/util/QVUtility.h"

namespace QVFramework::Download {

namespace {

// Compared with the length prefix before the text is read, so a nonsense prefix is refused and
// logged by its number.
constexpr uint32_t kMaxVersionLength = 100;
constexpr int64_t kSliceBytes = 3 * 8;  // TotalLength, StartPosition, EndPosition

// Low byte first whatever the machine's own order. The unsigned copy keeps the shifts well defined
// for negative values: 1 becomes 01 00 00 00 and -1 becomes four FF bytes.
void AppendInt32(std::string& out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

void AppendInt64(std::string& out, int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// Builds the value from single bytes, so p needs no alignment. The caller must have made sure that
// four bytes can be read.
uint32_t ReadUInt32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutUInt32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

// Starts after the version text, which Deserialize has already consumed. The reads must keep the
// order of WriteVersion1. A bad count returns none while missing bytes throw from the reader;
// Create turns both into a default record.
std::optional<RangeDownloadInfo> ReadVersion1(RangeDownloadInfo::RecordReader& reader) {
    RangeDownloadInfo info;
    info.Md5 = reader.ReadString();
    const int32_t count = reader.ReadInt32();
    // Checked before anything is made for it: the slices and the total size must fit in what is left.
    if (count < 0 || static_cast<uint64_t>(count) * kSliceBytes + 8 > reader.Left()) return std::nullopt;
    // A count of 4 had to find 4 * 24 + 8 = 104 bytes left, so this allocation is bounded by the
    // data at hand and the reads below cannot run short.
    info.DownloadInfos.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto slice = std::make_shared<DownloadInfo>();
        slice->SetTotalLength(reader.ReadInt64());
        slice->SetStartPosition(reader.ReadInt64());
        slice->SetEndPosition(reader.ReadInt64());
        info.DownloadInfos.push_back(std::move(slice));
    }
    info.TotalSize = reader.ReadInt64();
    return info;
}

// The order of these calls is the format. After the digest, 4 slices take 4 + 96 + 8 = 108 bytes.
void WriteVersion1(const RangeDownloadInfo& info, std::string& out) {
    AppendSevenBitText(out, info.Md5);
    AppendInt32(out, static_cast<int32_t>(info.DownloadInfos.size()));
    for (const auto& slice : info.DownloadInfos) {
        AppendInt64(out, slice->TotalLength());
        AppendInt64(out, slice->StartPosition());
        AppendInt64(out, slice->EndPosition());
    }
    AppendInt64(out, info.TotalSize);
}

// Every slice lies in the file and its start between its own beginning and its end: a record that passes
// never makes a slice write outside its bytes or into the trailer.
bool SlicesFit(const RangeDownloadInfo& info) {
    for (const auto& slice : info.DownloadInfos) {
        const int64_t end = slice->EndPosition();
        const int64_t length = slice->TotalLength();
        const int64_t start = slice->StartPosition();
        // end - length is where the slice began. With length 100 and end 300 it began at 200, so a
        // start from 200 (nothing fetched) to 300 (finished) passes.
        if (length < 0 || end > info.TotalSize || end - length < 0 || start < end - length || start > end)
            return false;
    }
    return true;
}

// The error_code overload reports a failed removal without throwing, which matters because Create
// also calls this from its catch block.
void DeletePartial(const std::filesystem::path& partial) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
}

}  // namespace

// Must be a key of both maps below: Serialize finds its writer with at(), which throws for a
// missing key, and Deserialize returns none for a version it cannot find.
const std::string RangeDownloadInfo::Version = "1.0.0";

// Keyed by the version text at the front of a record. Keeping an old entry when Version moves on
// keeps older trailers readable.
const std::map<std::string, RangeDownloadInfo::RecordDeserializer>& RangeDownloadInfo::Deserializer() {
    static const std::map<std::string, RecordDeserializer> readers = {{"1.0.0", &ReadVersion1}};
    return readers;
}

const std::map<std::string, RangeDownloadInfo::RecordSerializer>& RangeDownloadInfo::Serializer() {
    static const std::map<std::string, RecordSerializer> writers = {{"1.0.0", &WriteVersion1}};
    return writers;
}

// Compares with what is left instead of adding count to at_, so a huge count cannot wrap round.
// at_ must stay within the bytes, as Left() is unsigned; SetPosition does not check this, and
// Deserialize gives it only a position taken from the same reader.
void RangeDownloadInfo::RecordReader::Need(size_t count) const {
    if (Left() < count) throw std::runtime_error("Unable to read beyond the end of the stream.");
}

// Each byte carries seven bits, lowest group first, and a set high bit means another byte follows.
// AC 02 gives 0x2C | 2 << 7 = 300.
uint32_t RangeDownloadInfo::RecordReader::Read7BitEncodedInt() {
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        Need(1);
        const auto byte = static_cast<uint8_t>(bytes_[at_++]);
        value |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    throw std::runtime_error("Format_Bad7BitInt32");
}

// The length counts bytes. It is checked before the copy, so a false length throws instead of
// allocating.
std::string RangeDownloadInfo::RecordReader::ReadString() {
    const uint32_t length = Read7BitEncodedInt();
    Need(length);
    std::string text(bytes_.substr(at_, length));
    at_ += length;
    return text;
}

int32_t RangeDownloadInfo::RecordReader::ReadInt32() {
    Need(4);
    const uint32_t bits = ReadUInt32(reinterpret_cast<const uint8_t*>(bytes_.data() + at_));
    at_ += 4;
    return static_cast<int32_t>(bits);
}

int64_t RangeDownloadInfo::RecordReader::ReadInt64() {
    Need(8);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes_.data() + at_);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const uint64_t bits = static_cast<uint64_t>(ReadUInt32(p)) | static_cast<uint64_t>(ReadUInt32(p + 4))
                                                                     << 32;
    at_ += 8;
    return static_cast<int64_t>(bits);
}

// Each slice gets its own object. The zero positions matter later: UpdateInfo takes a zero start
// as no recorded progress and fills in the slice's bounds.
RangeDownloadInfo RangeDownloadInfo::CreateDefault(std::string md5, int64_t totalSize, int sliceCount) {
    RangeDownloadInfo info;
    info.Md5 = std::move(md5);
    info.TotalSize = totalSize;
    for (int i = 0; i < sliceCount; ++i) info.DownloadInfos.push_back(std::make_shared<DownloadInfo>());
    return info;
}

// Peeks at the length prefix and then steps back, because ReadString needs to read the same prefix
// again.
std::optional<RangeDownloadInfo> RangeDownloadInfo::Deserialize(RecordReader& reader) {
    const size_t at = reader.Position();
    const uint32_t versionLength = reader.Read7BitEncodedInt();
    reader.SetPosition(at);
    if (versionLength > kMaxVersionLength) {
        Log::Error(QVUtility::Format("Unexpected version length {0}", static_cast<int64_t>(versionLength)));
        return std::nullopt;
    }
    const std::string version = reader.ReadString();
    const auto found = Deserializer().find(version);
    if (found == Deserializer().end()) return std::nullopt;
    return found->second(reader);
}

std::string RangeDownloadInfo::Serialize() const {
    std::string out;
    AppendSevenBitText(out, Version);
    Serializer().at(Version)(*this, out);
    return out;
}

RangeDownloadInfo RangeDownloadInfo::Create(const std::string& path, const std::string& md5,
                                            int64_t totalSize, int sliceCount) {
    const std::filesystem::path partial = QVUtility::Format("{0}.download", path);
    std::error_code ec;
    // A missing partial file is the normal first download and is not logged. A failed lookup also
    // yields false here and is treated the same way.
    if (!std::filesystem::exists(partial, ec)) return CreateDefault(md5, totalSize, sliceCount);
    // The shared way out for a trailer that cannot be used. An empty message skips the log.
    const auto reject = [&](std::string_view message) {
        if (!message.empty()) Log::Error(message);
        DeletePartial(partial);
        return CreateDefault(md5, totalSize, sliceCount);
    };
    try {
        std::optional<RangeDownloadInfo> record;
        {
            FileStream stream(partial, FileStream::Mode::Open);
            const int64_t length = stream.Length();
            // An empty file holds no data to discard, so it is left in place.
            if (length == 0) return CreateDefault(md5, totalSize, sliceCount);
            // With a totalSize of 1000 the file needs at least 1012 bytes to hold a header. A
            // negative size is turned away before it serves as an offset.
            if (totalSize < 0 || length < totalSize + BomHeader::Size)
                return reject("Range download had invalid bom data,Maybe version changed or other exception");
            uint8_t headerBytes[BomHeader::Size];
            stream.Seek(totalSize);
            if (stream.Read(headerBytes, sizeof headerBytes) != sizeof headerBytes)
                throw std::runtime_error("Unable to read beyond the end of the stream.");
            BomHeader header;
            header.MagicNumber = ReadUInt32(headerBytes);
            header.Length = ReadUInt32(headerBytes + 4);
            header.nLength = ReadUInt32(headerBytes + 8);
            if (header.MagicNumber != BomHeader::Header)
                return reject("Range download bom data header error");
            if (header.Length == 0) return reject("Range download bom header zero length error");
            // The two fields must be exact complements: a Length of 0x10 needs an nLength of
            // 0xFFFFFFEF, so damage to one of them alone shows.
            if (header.Length != ~header.nLength)
                return reject("Range download bom header length check error,length not equals nLength");
            // Summed in 64 bits. A totalSize of 1000 and a Length of 120 need exactly 1000 + 12 +
            // 120 = 1132 bytes.
            const int64_t needed = totalSize + BomHeader::Size + static_cast<int64_t>(header.Length);
            if (length < needed)
                return reject("Range download data length not valid,File length less than needed size");
            if (length > needed)
                return reject("Range download data length not valid,File length greater than needed size");
            // L is what the file really holds after the header (checked above), so reading it allocates no
            // more than is on disk.
            std::string bytes(header.Length, '\0');
            // No seek is needed, since reading the header left the stream at the record's first
            // byte.
            if (stream.Read(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()) != bytes.size())
                throw std::runtime_error("Unable to read beyond the end of the stream.");
            // The reader only views bytes, which must outlive it; the record it yields owns copies
            // and may leave this scope.
            RecordReader reader(bytes);
            record = Deserialize(reader);
        }
        // From here the header was sound, but the record may be unreadable or describe other
        // content. Positions saved for another digest, slice count or size would resume at the
        // wrong bytes.
        if (!record || record->Md5 != md5) return reject("");
        if (static_cast<int64_t>(record->DownloadInfos.size()) != static_cast<int64_t>(sliceCount))
            return reject("");
        if (record->TotalSize != totalSize || !SlicesFit(*record)) return reject("");
        // Dereferencing the optional gives an lvalue, so without the move the record would be
        // copied.
        return std::move(*record);
    } catch (const std::exception& e) {
        Log::Exception(e);
        DeletePartial(partial);
        return CreateDefault(md5, totalSize, sliceCount);
    }
}

void RangeDownloadInfo::SaveData(const std::string& path, const std::string& md5, int64_t totalSize,
                                 const DownloadInfo::StreamGetterFunction& streamGetter,
                                 const DownloadInfo::StreamReleaserFunction& streamReleaser) const {
    (void)md5;  // the record's own digest is what is written
    const std::string partial = QVUtility::Format("{0}.download", path);
    std::error_code ec;
    // Checked before the stream is asked for, because a getter may create the file, as
    // UpdateInfo::GetStream does, and a trailer would then stand behind data that was never
    // downloaded.
    if (!std::filesystem::exists(partial, ec)) {
        Log::Error("Try to save download info into path " + partial + " but not exist");
        return;
    }
    try {
        const std::shared_ptr<FileStream> stream = streamGetter ? streamGetter() : nullptr;
        // Thrown only to reach the catch below, so a missing stream is logged like a failed write.
        if (stream == nullptr) throw std::runtime_error("Cannot access a closed file.");
        const std::string record = Serialize();
        // The data first, then the record, then the header that vouches for both: a crash between writes
        // leaves a trailer that fails its checks, never one that claims bytes the file lacks.
        stream->Flush();
        stream->WriteAt(totalSize + BomHeader::Size, reinterpret_cast<const uint8_t*>(record.data()),
                        record.size());
        const auto length = static_cast<uint32_t>(record.size());
        uint8_t header[BomHeader::Size];
        PutUInt32(header, BomHeader::Header);
        PutUInt32(header + 4, length);
        PutUInt32(header + 8, ~length);
        stream->Flush();
        // With a totalSize of 1000 the header fills bytes 1000 to 1011, the gap left in front of
        // the record at 1012.
        stream->WriteAt(totalSize, header, sizeof header);
        stream->Flush();
    } catch (const std::exception& e) {
        Log::Error(QVUtility::Format("Save download info {0} with error {1}", path, std::string(e.what())));
    }
    // Outside the try block, so a failed save also gives back the use that the getter counted;
    // otherwise the shared stream would stay open.
    if (streamReleaser) streamReleaser(false);
}

}  // namespace QVFramework::Download
