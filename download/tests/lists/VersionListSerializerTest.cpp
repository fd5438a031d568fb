/*
 * Pins down the byte layout of the version lists and how their readers treat damaged input. Write
 * and Read pass a list through string streams by way of the common serializer interface, so the
 * same two helpers serve both layouts. The layout tests start from OneEntry, whose 63 bytes are
 * the yardstick for every offset, cut and forged count below. The remaining tests check that file
 * streams end up closed and that StructHelper copies raw structs at an offset.
 */
#include "download/lists/LocalVersionListSerializer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "download/lists/StructHelper.h"
#include "frame/foundation/StageworkException.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

constexpr const char* kMd5 = "7d793037a0760186574b0282f2f435e7";

// Two hex digits per byte with a space between, so a mismatch is readable in the test output. The
// loop variable is unsigned because a signed char of 0x80 or more would give a negative index into
// the digits.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes ints because a value such as 0xff would be a narrowing error in a braced list of signed
// chars. The cast then keeps the low eight bits.
std::string Bytes(const std::vector<int>& values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// The size 70000 is 0x11170, which fills three of its four bytes, so a wrong byte order would
// show. On disk the entry takes 33 bytes for the hash, 8 for the path, 4 for the size, 4 for the
// archive flag and 6 for the archive name: 55. Version and count add 4 each, which makes 63.
LocalVersionList OneEntry() {
    Resource entry;
    entry.md5 = kMd5;
    entry.path = "ui/x.ab";
    entry.size = 70000;
    entry.zipPath = "z.zip";
    return {"2.1", {entry}};
}

std::string Write(StageworkSerializer<LocalVersionList>& serializer, const LocalVersionList& list) {
    std::ostringstream out;
    EXPECT_TRUE(serializer.Serialize(out, list));
    return out.str();
}

LocalVersionList Read(StageworkSerializer<LocalVersionList>& serializer, const std::string& bytes) {
    std::istringstream in(bytes);
    return serializer.Deserialize(in);
}

// The message of the StageworkException that `read` throws; "" when it throws none.
std::string Failure(const std::function<void()>& read) {
    // Only StageworkException is turned into text. Another exception type goes on to the test
    // framework and fails the test there.
    try {
        read();
    } catch (const StageworkException& e) {
        return e.what();
    }
    return "";
}

const std::string kCut = "Serialize json exception Unable to read beyond the end of the stream.";

TEST(VersionListSerializerTest, TheInstalledListIsExactlyItsBytesAndReadsBackEqual) {
    LocalVersionListSerializer serializer;
    const std::string bytes = Write(serializer, OneEntry());
    EXPECT_EQ(
        "03 32 2e 31 01 00 00 00 20 37 64 37 39 33 30 33 37 61 30 37 36 30 31 38 36 35 37 34 62 30 32 38 32 "
        "66 "
        "32 66 34 33 35 65 37 07 75 69 2f 78 2e 61 62 70 11 01 00 01 00 00 00 05 7a 2e 7a 69 70",
        Hex(bytes));
    EXPECT_EQ(63u, bytes.size());
    EXPECT_EQ(OneEntry(), Read(serializer, bytes));
}

TEST(VersionListSerializerTest, WritingAndReadingKeepWhatTheFormatCarries) {
    LocalVersionListSerializer serializer;
    struct Case {
        const char* what;
        std::function<void(LocalVersionList&)> change;
        std::function<void(const std::string& bytes, const LocalVersionList& read)> check;
    };
    // Each case changes one thing in a fresh OneEntry, then checks both the bytes written and the
    // list read back, since the two differ wherever the format drops or replaces something.
    const std::vector<Case> cases = {
        {"an empty version is written as \"version\"", [](LocalVersionList& l) { l.version = ""; },
         [](const std::string& bytes, const LocalVersionList& read) {
             EXPECT_EQ(Bytes({7, 'v', 'e', 'r', 's', 'i', 'o', 'n'}), bytes.substr(0, 8));
             EXPECT_EQ("version", read.version);
         }},
        {"no archive: flag 0, read back as \"\"", [](LocalVersionList& l) { l.manifiest[0].zipPath.reset(); },
         [](const std::string& bytes, const LocalVersionList& read) {
             // The flag is the last thing that matters here: its four zero bytes end the list.
             // Reading gives an optional that holds "", not an empty optional, so this list does
             // not come back equal to what was written.
             EXPECT_EQ(Bytes({0, 0, 0, 0}), bytes.substr(bytes.size() - 4));
             EXPECT_EQ(std::optional<std::string>(""), read.manifiest[0].zipPath);
         }},
        {"the priority is not kept", [](LocalVersionList& l) { l.manifiest[0].priority = 3; },
         [](const std::string& bytes, const LocalVersionList& read) {
             // The size stays at 63 because this layout has no room for a priority; the reader
             // leaves it at 0.
             EXPECT_EQ(63u, bytes.size());
             EXPECT_EQ(0, read.manifiest[0].priority);
         }},
        {"no entries: not valid", [](LocalVersionList& l) { l.manifiest.clear(); },
         [](const std::string& bytes, const LocalVersionList& read) {
             EXPECT_EQ(Bytes({3, '2', '.', '1', 0, 0, 0, 0}), bytes);
             EXPECT_FALSE(read.IsValid());
         }},
        {"a 200-byte path has a two-byte length",
         [](LocalVersionList& l) { l.manifiest[0].path = std::string(200, 'p'); },
         [](const std::string& bytes, const LocalVersionList& read) {
             // String lengths are stored seven bits at a time, low bits first, with the top bit
             // meaning that more follows. 200 is 1 * 128 + 72, so the bytes are 0x48 | 0x80 =
             // 0xc8, then 0x01. The offset skips the version, the count and the hash.
             EXPECT_EQ(Bytes({0xc8, 0x01, 'p'}), bytes.substr(4 + 4 + 33, 3));
             EXPECT_EQ(std::string(200, 'p'), read.manifiest[0].path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalVersionList list = OneEntry();
        c.change(list);
        const std::string bytes = Write(serializer, list);
        c.check(bytes, Read(serializer, bytes));
    }
    EXPECT_EQ(OneEntry(), Read(serializer, Write(serializer, OneEntry()) + "trailing bytes are ignored"));
}

TEST(VersionListSerializerTest, ACutOrAForgedCountFailsAsATruncatedList) {
    LocalVersionListSerializer serializer;
    const std::string bytes = Write(serializer, OneEntry());
    // The cuts fall at the very start, inside the version, inside the count, inside the hash, and
    // one byte before the end of the archive name. Each must give the same message.
    for (size_t cut : {size_t{0}, size_t{2}, size_t{6}, size_t{20}, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(kCut, Failure([&] { Read(serializer, bytes.substr(0, cut)); }));
    }
    // The count comes right after the four-byte version; the bytes left hold one entry of 55 bytes.
    for (const std::string& count :
         {Bytes({0xff, 0xff, 0xff, 0xff}), Bytes({0xff, 0xff, 0xff, 0x7f}), Bytes({6, 0, 0, 0})}) {
        SCOPED_TRACE(Hex(count));
        std::string forged = bytes;
        // Bytes 4 to 7 are the count. The first two values are all bits set and the largest signed
        // 32-bit number; 6 looks plausible, but the 55 bytes left cannot hold six entries.
        forged.replace(4, 4, count);
        EXPECT_EQ(kCut, Failure([&] { Read(serializer, forged); }));
    }
    // A length prefix beyond five bytes, or beyond 31 bits.
    std::string longPrefix = Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01});
    // Only the start of the message is fixed here, as this input need not fail for the same reason
    // as a cut one.
    EXPECT_EQ(0u, Failure([&] { Read(serializer, longPrefix); }).find("Serialize json exception "));
}

TEST(VersionListSerializerTest, FileStreamsAreClosedOnEveryPath) {
    testsupport::TempFolder folder;
    const auto file = folder.Path() / "AssetBundle.json";
    LocalVersionListSerializer serializer;
    {
        std::ofstream out(file, std::ios::binary);
        EXPECT_TRUE(serializer.Serialize(out, OneEntry()));
        // Serialize itself closes a file stream; the caller's stream object is still in scope at
        // this point.
        EXPECT_FALSE(out.is_open());
    }
    {
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(OneEntry(), serializer.Deserialize(in));
        EXPECT_FALSE(in.is_open());
    }
    // The literal is split because a hex escape takes every hex digit that follows: "\x032" would
    // be the single character 0x32. The file holds the version and one of the count's four bytes,
    // so reading fails inside the count.
    folder.Write("cut.json",
                 "\x03"
                 "2.1\x01");
    std::ifstream in(folder.Path() / "cut.json", std::ios::binary);
    EXPECT_EQ(kCut, Failure([&] { serializer.Deserialize(in); }));
    EXPECT_FALSE(in.is_open());
}

TEST(VersionListSerializerTest, TheSecondLayoutCarriesThePriority) {
    LocalVersionListSerializerV2 serializer;
    LocalVersionList list = OneEntry();
    list.manifiest[0].priority = 3;
    const std::string bytes = Write(serializer, list);
    // The priority adds one 32-bit number to the 63 bytes.
    ASSERT_EQ(67u, bytes.size());
    // Offset 49 is 4 + 4 + 33 + 8, just past the path. From there come the size, the priority and
    // the archive flag, so the priority sits between two fields the first layout has side by side.
    EXPECT_EQ(Bytes({0x70, 0x11, 0x01, 0x00, 3, 0, 0, 0, 1, 0, 0, 0}), bytes.substr(49, 12));
    EXPECT_EQ(list, Read(serializer, bytes));
}

TEST(VersionListSerializerTest, StructHelperCopiesARecordAndRefusesShortBytes) {
    struct Trailer {
        int64_t length;
        int32_t ranges;
    };
    // The length needs more than 32 bits, so a copy that cut it short would show. 5000000007 is
    // 0x12a05f207, whose lowest byte is 0x07.
    const std::vector<uint8_t> bytes = StructHelper::StructToBytes(Trailer{5000000007, 4});
    ASSERT_EQ(sizeof(Trailer), bytes.size());
    EXPECT_EQ(0x07, bytes[0]);  // little-endian, in memory order
    std::vector<uint8_t> padded(3, 0);
    padded.insert(padded.end(), bytes.begin(), bytes.end());
    // Offset 3 is not aligned for a 64-bit member, so the record has to be copied out of the
    // buffer rather than read in place.
    const Trailer back = StructHelper::BytesToStruct<Trailer>(padded, 3);
    EXPECT_EQ(5000000007, back.length);
    EXPECT_EQ(4, back.ranges);
    // Starting at 4 leaves one byte less than the struct needs.
    EXPECT_THROW(StructHelper::BytesToStruct<Trailer>(padded, 4), std::out_of_range);
}

}  // namespace
}  // namespace QVFramework::Download
