#pragma once
// The range state of one file cut into slices, and its resume trailer: the slices' positions are kept after
// the file's data inside the partial file (path + ".download"), as a 12-byte check header and a versioned
// record (layout in docs/formats.md, "Partial downloads and the range-resume trailer").

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/manager/DownloadInfo.h"

namespace QVFramework::Download {

class RangeDownloadInfo {
  public:
    // The check header in front of the record: three little-endian uint32s.
    struct BomHeader {
        static constexpr uint32_t Header = 0x1A2B432C;
        static constexpr int64_t Size = 12;
        uint32_t MagicNumber = 0;
        uint32_t Length = 0;   // bytes of the record after the header
        uint32_t nLength = 0;  // ~Length
    };

    // Reads a record's body (after its version text) within the bytes left to it; none when it does not fit.
    class RecordReader;
    using RecordDeserializer = std::function<std::optional<RangeDownloadInfo>(RecordReader&)>;
    using RecordSerializer = std::function<void(const RangeDownloadInfo&, std::string& out)>;

    // "1.0.0": the version new trailers are written in.
    static const std::string Version;
    // One entry each: "1.0.0".
    static const std::map<std::string, RecordDeserializer>& Deserializer();
    static const std::map<std::string, RecordSerializer>& Serializer();

    std::string Md5;
    std::vector<std::shared_ptr<DownloadInfo>> DownloadInfos;  // in file order
    int64_t TotalSize = 0;

    // sliceCount zeroed slices (none for 0 or less).
    static RangeDownloadInfo CreateDefault(std::string md5, int64_t totalSize, int sliceCount);

    // The record saved in path + ".download" when its trailer is sound and belongs to this md5, size and
    // slice count (every start within its slice), else a fresh one; a partial file with an unsound trailer is
    // deleted, so the file starts again from nothing. Never throws.
    static RangeDownloadInfo Create(const std::string& path, const std::string& md5, int64_t totalSize,
                                    int sliceCount);

    // Writes this record's trailer at offset totalSize of path + ".download" through the shared stream: the
    // data is flushed before the header claims it. Logs and writes nothing when the partial file is missing;
    // otherwise the releaser is called (false) in every case. Never throws.
    void SaveData(const std::string& path, const std::string& md5, int64_t totalSize,
                  const DownloadInfo::StreamGetterFunction& streamGetter,
                  const DownloadInfo::StreamReleaserFunction& streamReleaser) const;

    // The record at the reader's position: none for a version text over 100 bytes (logged), an unknown
    // version or a body that does not fit. Throws std::runtime_error "Format_Bad7BitInt32" for a length
    // prefix of more than 5 bytes, and for a record cut short.
    static std::optional<RangeDownloadInfo> Deserialize(RecordReader& reader);
    // The record as the trailer stores it (without the header).
    std::string Serialize() const;
};

class RangeDownloadInfo::RecordReader {
  public:
    explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

    size_t Left() const { return bytes_.size() - at_; }
    size_t Position() const { return at_; }
    void SetPosition(size_t at) { at_ = at; }
    // The 7-bit length prefix of a text: at most 5 bytes.
    uint32_t Read7BitEncodedInt();
    std::string ReadString();
    int32_t ReadInt32();
    int64_t ReadInt64();

  private:
    void Need(size_t count) const;

    std::string_view bytes_;
    size_t at_ = 0;
};

}  // namespace QVFramework::Download
