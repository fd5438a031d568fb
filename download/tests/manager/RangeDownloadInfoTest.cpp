/*
 * Checks how slice progress is stored behind the data of a partial file and read back. The helpers
 * here assemble trailers byte by byte, independently of SaveData, so a save can be compared with
 * known bytes and Create can be fed broken ones. A trailer is a 12-byte header followed by a
 * record, and it starts at offset kSize. The tests go from a round trip through a table of refused
 * trailers to missing files and failing streams.
 */
#include "download/manager/RangeDownloadInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "download/manager/FileStream.h"
#include "download/manager/UpdateInfo.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;

// Not divisible by three, so the last slice differs: two of 6666666 bytes and one of 6666668.
constexpr int64_t kSize = 20000000;
const std::string kMd5 = "7d793037a0760186574b0282f2f435e7";

// Lowest byte first whatever the machine's order: 123 becomes 7b 00 00 00. The cast to unsigned
// makes the shift well defined for negative values too.
std::string Int32(int32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
    return out;
}

std::string Int64(int64_t value) {
    std::string out;
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
    return out;
}

// The length goes first, seven bits per byte from the lowest, with the high bit set while more
// bytes follow. A length of 32 is the single byte 20; 200 would be c8 01.
std::string Text(const std::string& text) {
    std::string out;
    auto length = static_cast<uint32_t>(text.size());
    while (length >= 0x80) {
        out.push_back(static_cast<char>((length & 0x7F) | 0x80));
        length >>= 7;
    }
    out.push_back(static_cast<char>(length));
    return out + text;
}

// start and end are offsets in the whole file, end exclusive. Progress moves start while total
// keeps the full length, so the slice's first byte is end - total.
struct Slice {
    int64_t total, start, end;
};

// A version-1 record as the trailer stores it.
std::string Record(const std::vector<Slice>& slices, int64_t totalSize = kSize, const std::string& md5 = kMd5,
                   const std::string& version = "1.0.0", int32_t count = -1) {
    // A count of -1 writes the true number of slices; any other lets a record claim more than it
    // holds. Three slices with the default texts take 6 + 33 + 4 + 72 + 8 = 123 bytes.
    std::string out =
        Text(version) + Text(md5) + Int32(count >= 0 ? count : static_cast<int32_t>(slices.size()));
    for (const Slice& s : slices) out += Int64(s.total) + Int64(s.start) + Int64(s.end);
    return out + Int64(totalSize);
}

// Takes the three numbers separately so that a case can spoil one of them.
std::string Header(uint32_t magic, uint32_t length, uint32_t nLength) {
    return Int32(static_cast<int32_t>(magic)) + Int32(static_cast<int32_t>(length)) +
           Int32(static_cast<int32_t>(nLength));
}

// The third number is the bitwise complement of the length: for 123 it is stored as 84 ff ff ff.
std::string SoundHeader(const std::string& record) {
    const auto length = static_cast<uint32_t>(record.size());
    return Header(0x1A2B432C, length, ~length);
}

// The partial file: kSize bytes of (sparse) data, then the trailer as given.
void WritePartial(const fs::path& partial, const std::string& trailer) {
    { std::ofstream(partial, std::ios::binary | std::ios::trunc); }
    // Extends the empty file with zeros, so no 20 MB buffer has to be written.
    fs::resize_file(partial, kSize);
    // Opening with in and out keeps the content; out alone would truncate the file again.
    std::fstream out(partial, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(kSize);
    out.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
}

// Returns fewer bytes than asked when the file ends first, so a caller may ask for too many to
// prove that nothing follows.
std::string ReadAt(const fs::path& file, int64_t offset, size_t count) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(offset);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Each end is the next slice's start, and the two bytes left over by the division fall to the last
// slice.
const std::vector<Slice> kThreeFresh = {
    {6666666, 0, 6666666}, {6666666, 6666666, 13333332}, {6666668, 13333332, 20000000}};

std::vector<int64_t> Starts(const RangeDownloadInfo& info) {
    std::vector<int64_t> starts;
    for (const auto& slice : info.DownloadInfos) starts.push_back(slice->StartPosition());
    return starts;
}

class RangeDownloadInfoTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    testsupport::TempFolder folder_;
    const std::string path_ = (folder_.Path() / "big.bundle").string();
    const fs::path partial_ = path_ + ".download";
};

TEST_F(RangeDownloadInfoTest, SaveDataWritesTheTrailerAfterTheDataAndCreateReadsTheStartsBack) {
    std::ofstream(partial_, std::ios::binary);  // the agents made it
    auto info =
        std::make_shared<UpdateInfo>(ResourceName("big.bundle", 3), kSize, kMd5, kSize, "c", path_, false);
    info->SaveDownloadInfo();

    // 20000000 bytes of data, 12 of header and 123 of record.
    ASSERT_EQ(20000135, static_cast<int64_t>(fs::file_size(partial_)));
    // The explicit length 12 is needed because the literal contains zero bytes.
    EXPECT_EQ(std::string("\x2c\x43\x2b\x1a\x7b\x00\x00\x00\x84\xff\xff\xff", 12),
              ReadAt(partial_, kSize, 12));
    // Asks for 200 bytes where 123 are expected, so anything written behind the record would make
    // the comparison fail.
    EXPECT_EQ(Record(kThreeFresh), ReadAt(partial_, kSize + 12, 200));
    EXPECT_EQ(0, info->StreamReferenceCount());  // the releaser ran

    // The second save must replace the first trailer in place: Create refuses a file with even one
    // byte too many.
    info->GetDownloadInfo()->DownloadInfos[1]->SetStartPosition(6666666 + 4096);
    info->SaveDownloadInfo();
    // Create gets the final path and finds the partial beside it.
    const RangeDownloadInfo back = RangeDownloadInfo::Create(path_, kMd5, kSize, 3);
    EXPECT_EQ((std::vector<int64_t>{0, 6666666 + 4096, 13333332}), Starts(back));
    EXPECT_EQ(6666668, back.DownloadInfos[2]->TotalLength());
    EXPECT_EQ(20000000, back.DownloadInfos[2]->EndPosition());
    EXPECT_EQ(DownloadInfo::State::None, back.DownloadInfos[1]->DownloadSate());
    EXPECT_TRUE(fs::exists(partial_));
}

// A trailer that Create must refuse. md5 and sliceCount are what Create is asked for, not what the
// trailer contains.
struct RejectCase {
    const char* name;
    std::function<std::string()> trailer;  // what follows the data
    std::string md5 = kMd5;
    int sliceCount = 3;
    std::string logged;  // "" when nothing is logged
    engine::LogType logType = engine::LogType::Error;
};

const std::string kSound = Record(kThreeFresh);

// Each case spoils one aspect and keeps the rest sound, so that the intended check is the one that
// refuses. Wrong lengths and headers are logged; a readable record that does not fit the request
// is mostly dropped without a log.
const RejectCase kRejectCases[] = {
    {"a byte more", [] { return SoundHeader(kSound) + kSound + "x"; }, kMd5, 3,
     "Range download data length not valid,File length greater than needed size"},
    {"a byte less", [] { return SoundHeader(kSound) + kSound.substr(0, kSound.size() - 1); }, kMd5, 3,
     "Range download data length not valid,File length less than needed size"},
    {"no room for the header", [] { return std::string("\x2c\x43\x2b", 3); }, kMd5, 3,
     "Range download had invalid bom data,Maybe version changed or other exception"},
    {"bad magic", [] { return Header(0x1A2B432D, 123, ~123u) + kSound; }, kMd5, 3,
     "Range download bom data header error"},
    {"L 0", [] { return Header(0x1A2B432C, 0, ~0u) + kSound; }, kMd5, 3,
     "Range download bom header zero length error"},
    {"nLength not ~L", [] { return Header(0x1A2B432C, 123, ~124u) + kSound; }, kMd5, 3,
     "Range download bom header length check error,length not equals nLength"},
    {"another md5", [] { return SoundHeader(kSound) + kSound; }, "00000000000000000000000000000000", 3, ""},
    {"another slice count", [] { return SoundHeader(kSound) + kSound; }, kMd5, 4, ""},
    {"a version over 100",
     [] {
         // The header is built for the longer record, so the length checks pass and reading gets
         // as far as the version.
         const std::string r = Record(kThreeFresh, kSize, kMd5, std::string(101, 'v'));
         return SoundHeader(r) + r;
     },
     kMd5, 3, "Unexpected version length 101"},
    {"an unknown version",
     [] {
         const std::string r = Record(kThreeFresh, kSize, kMd5, "2.0.0");
         return SoundHeader(r) + r;
     },
     kMd5, 3, ""},
    {"a length prefix of six bytes",
     [] {
         // Each ff says that another byte follows, so the prefix does not end within the five
         // bytes a 32-bit length can take. Reading throws, hence the Exception log type.
         const std::string r = std::string(6, '\xff') + kSound;
         return SoundHeader(r) + r;
     },
     kMd5, 3, "Format_Bad7BitInt32", engine::LogType::Exception},
    {"TotalSize not the asked size",
     [] {
         const std::string r = Record(kThreeFresh, kSize + 1);
         return SoundHeader(r) + r;
     },
     kMd5, 3, ""},
    {"a start before its slice",
     [] {
         // The second slice begins at 13333332 - 6666666 = 6666666, so a start of 100 lies inside
         // the first one.
         const std::string r =
             Record({{6666666, 0, 6666666}, {6666666, 100, 13333332}, {6666668, 13333332, kSize}});
         return SoundHeader(r) + r;
     },
     kMd5, 3, ""},
    {"a start past its end",
     [] {
         // One past the end. A start equal to the end would be valid: that is a finished slice.
         const std::string r =
             Record({{6666666, 0, 6666666}, {6666666, 13333333, 13333332}, {6666668, 13333332, kSize}});
         return SoundHeader(r) + r;
     },
     kMd5, 3, ""},
    {"a slice past the file",
     [] {
         // Length and end grow together, so the slice agrees with itself and only leaves the file
         // by one byte.
         const std::string r =
             Record({{6666666, 0, 6666666}, {6666666, 6666666, 13333332}, {6666669, 13333332, kSize + 1}});
         return SoundHeader(r) + r;
     },
     kMd5, 3, ""},
    {"a count the record cannot hold",
     [] {
         // Claims 2147483647 slices of 24 bytes each, while the record has 72 bytes of them.
         const std::string r = Record(kThreeFresh, kSize, kMd5, "1.0.0", 0x7FFFFFFF);
         return SoundHeader(r) + r;
     },
     kMd5, 3, ""},
};

TEST_F(RangeDownloadInfoTest, AnUnsoundOrForeignTrailerDeletesThePartialForAFreshRecord) {
    for (const RejectCase& c : kRejectCases) {
        SCOPED_TRACE(c.name);
        // Truncates whatever is there, so a case does not depend on the one before having deleted
        // its file.
        WritePartial(partial_, c.trailer());
        engine::LogCapture log;
        const RangeDownloadInfo info = RangeDownloadInfo::Create(path_, c.md5, kSize, c.sliceCount);
        EXPECT_FALSE(fs::exists(partial_));
        // An assertion, because the size is what shows that the record was made for the asked
        // slice count.
        ASSERT_EQ(static_cast<size_t>(c.sliceCount), info.DownloadInfos.size());
        for (const auto& slice : info.DownloadInfos) {
            // A fresh record has no bounds yet, only the number of slices; both positions are 0
            // until the file is cut.
            EXPECT_EQ(0, slice->StartPosition());
            EXPECT_EQ(0, slice->EndPosition());
        }
        EXPECT_EQ(c.md5, info.Md5);
        EXPECT_EQ(kSize, info.TotalSize);
        if (c.logged.empty())  // the log client's own complaints about its missing store may come in between
            EXPECT_FALSE(log.Contains("Range download") || log.Contains("Unexpected version") ||
                         log.Count(engine::LogType::Exception) > 0);
        else
            EXPECT_TRUE(log.Contains(c.logType, c.logged));
    }
}

// An empty partial is no damaged one: it is what exists before any data or trailer was written, so
// it must survive.
TEST_F(RangeDownloadInfoTest, NoPartialOrAnEmptyOneGivesAFreshRecordAndKeepsTheFile) {
    EXPECT_EQ((std::vector<int64_t>{0, 0}), Starts(RangeDownloadInfo::Create(path_, kMd5, kSize, 2)));
    std::ofstream(partial_, std::ios::binary);
    EXPECT_EQ((std::vector<int64_t>{0, 0, 0}), Starts(RangeDownloadInfo::Create(path_, kMd5, kSize, 3)));
    EXPECT_TRUE(fs::exists(partial_));
    EXPECT_TRUE(RangeDownloadInfo::Create(path_, kMd5, kSize, 0).DownloadInfos.empty());
}

TEST_F(RangeDownloadInfoTest, SavingWithoutAPartialLogsAndNeverAsksForTheStream) {
    const RangeDownloadInfo info = RangeDownloadInfo::CreateDefault(kMd5, kSize, 3);
    // Getting and releasing belong together: when the missing file ends the save before a stream
    // is asked for, the releaser must not run either.
    int gets = 0;
    int releases = 0;
    engine::LogCapture log;
    info.SaveData(
        path_, kMd5, kSize,
        [&] {
            ++gets;
            return std::shared_ptr<FileStream>();
        },
        [&](bool) { ++releases; });
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "Try to save download info into path " + partial_.string() + " but not exist"));
    EXPECT_EQ(0, gets);
    EXPECT_EQ(0, releases);
    EXPECT_FALSE(fs::exists(partial_));
}

TEST_F(RangeDownloadInfoTest, AStreamThatFailsIsLoggedAndStillReleased) {
    std::ofstream(partial_, std::ios::binary);
    const RangeDownloadInfo info = RangeDownloadInfo::CreateDefault(kMd5, kSize, 3);
    // The getter below returns null, as UpdateInfo::GetStream does when it cannot open the file.
    // The releaser still has to run exactly once, and with false.
    int releases = 0;
    engine::LogCapture log;
    info.SaveData(
        path_, kMd5, kSize, [] { return std::shared_ptr<FileStream>(); },
        [&](bool deleteFile) {
            EXPECT_FALSE(deleteFile);
            ++releases;
        });
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Save download info " + path_ + " with error "));
    EXPECT_EQ(1, releases);
}

}  // namespace
}  // namespace QVFramework::Download
