/*
 * Checks the two streams that read files out of an Android package, with a folder on disk standing
 * for the package's assets. The fixture makes that folder the asset source of the current
 * activity, and tests open paths such as p!/assets/c.bin, where the part after the marker names
 * the asset. AndroidFileSystemStream reads the asset directly, cannot tell its position and
 * reports only the length that remains. AndroidFileStream puts a cache on top and keeps the
 * logical position and the whole length itself. CountingStream goes between the two to show what
 * is really read.
 */
#include "frame/io/AndroidFileStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/PackageAssets.h"
#include "frame/io/AndroidFileSystemStream.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework {
namespace {

// A package whose assets live in a temporary folder, made the current activity's for the test.
class PackageFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "assets");
        engine::PackagePlayer::SetCurrentActivity(std::make_shared<engine::PackageActivity>(
            std::make_shared<engine::PackageAssetManager>(folder / "assets")));
    }
    // The current activity is global, so it is taken away before the temporary folder goes and the
    // next test begins.
    void TearDown() override { engine::PackagePlayer::SetCurrentActivity(nullptr); }
    // Bytes whose value tells their offset.
    std::string WriteAsset(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        // On its own, i * 7 repeats every 256 bytes; adding i / 251 sets the repeats apart. Offset
        // 0 holds 0, offset 256 holds 1 (1792 + 1, low byte) and offset 4096 holds 16, so a block
        // served from the wrong place shows up.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        const auto file = folder / "assets" / name;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before a test opens the asset.
        std::ofstream(file, std::ios::binary) << bytes;
        return bytes;
    }

    testsupport::TempFolder temp;
    // Initialised from temp, so it has to be declared after it.
    const std::filesystem::path folder = temp.Path();
};

// Passes calls on to the package stream and notes what each read brought.
class CountingStream : public FileSystemStream {
  public:
    CountingStream(std::unique_ptr<FileSystemStream> inner, std::vector<int>* reads)
        : inner_(std::move(inner)), reads_(reads) {}
    int64_t Position() const override { return inner_->Position(); }
    void SetPosition(int64_t v) override { inner_->SetPosition(v); }
    int64_t Length() const override { return inner_->Length(); }
    void Seek(int64_t offset, SeekOrigin origin) override { inner_->Seek(offset, origin); }
    // Notes the count that came back, not the one asked for, so a read at the end appears as 0.
    int Read(uint8_t* buffer, int start, int length) override {
        const int n = inner_->Read(buffer, start, length);
        reads_->push_back(n);
        return n;
    }
    void Close() override { inner_->Close(); }

  private:
    std::unique_ptr<FileSystemStream> inner_;
    std::vector<int>* reads_;
};

// Gives the text of the constructor's exception, or an empty string when the stream opens.
std::string ErrorOf(const std::string& path, FileSystemAccess access = FileSystemAccess::Read,
                    bool createNew = false) {
    try {
        AndroidFileSystemStream stream(path, access, createNew);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST_F(PackageFixture, ConstructorChecksRunInOrderWithTheirTexts) {
    WriteAsset("data/c.bin", 8);
    struct Case {
        std::string path;
        FileSystemAccess access;
        bool createNew;
        std::string error;
    };
    // The first three rows break several rules at once, and the text tells which is checked first:
    // path, then access, then create new, and only then the marker. The fourth path lacks just the
    // exclamation mark of the marker.
    const Case cases[] = {
        {"", FileSystemAccess::Write, true, "Full path is invalid."},
        {"no-marker", FileSystemAccess::Write, true, "'Write' is not supported in AndroidFileSystemStream."},
        {"no-marker", FileSystemAccess::Read, true,
         "Create new is not supported in AndroidFileSystemStream."},
        {"base.apk/assets/data/c.bin", FileSystemAccess::Read, false,
         "Can not find split flag in full path."},
        {"base.apk!/assets/data/none.bin", FileSystemAccess::Read, false,
         "Open file 'base.apk!/assets/data/none.bin' from Android asset manager failure."},
        // The folder-backed source keeps names inside its folder.
        {"base.apk!/assets/../outside.bin", FileSystemAccess::Read, false,
         "Open file 'base.apk!/assets/../outside.bin' from Android asset manager failure."},
        {"base.apk!/assets//etc/passwd", FileSystemAccess::Read, false,
         "Open file 'base.apk!/assets//etc/passwd' from Android asset manager failure."},
        {"base.apk!/assets/data/c.bin", FileSystemAccess::Read, false, ""},
    };
    // This file does exist, so the row with ../ fails because the name leaves the assets folder,
    // not because nothing is there. The double slash yields the absolute name /etc/passwd, which
    // std::filesystem would put in place of the folder if the two were simply joined.
    std::ofstream(folder / "outside.bin") << "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.error, ErrorOf(c.path, c.access, c.createNew));
    }
}

TEST_F(PackageFixture, MissingActivityOrAssetManagerFails) {
    WriteAsset("a.bin", 4);
    // Here there is an activity but it has no manager; further down there is no activity at all.
    // The two cases have their own messages.
    engine::PackagePlayer::SetCurrentActivity(std::make_shared<engine::PackageActivity>(nullptr));
    EXPECT_EQ("Asset manager is invalid.", ErrorOf("x!/assets/a.bin"));
    engine::PackagePlayer::SetCurrentActivity(nullptr);
    EXPECT_EQ("Current activity is invalid.", ErrorOf("x!/assets/a.bin"));
}

TEST_F(PackageFixture, OpensTheNameAfterTheLastMarker) {
    const std::string bytes = WriteAsset("data/c.bin", 3);
    // Split at the first marker, the name would be x!/assets/data/c.bin, which does not exist.
    // Create new is true here: AndroidFileSystemStream refuses that when asked directly, but
    // AndroidFileStream opens all the same.
    AndroidFileStream stream("base.apk!/assets/x!/assets/data/c.bin", FileSystemAccess::ReadWrite, true);
    uint8_t out[3] = {};
    ASSERT_EQ(3, stream.Read(out, 0, 3));
    EXPECT_EQ(bytes, std::string(reinterpret_cast<char*>(out), 3));
}

TEST_F(PackageFixture, SmallReadsGoThroughTheCacheInBlocks) {
    const std::string bytes = WriteAsset("c.bin", 5000);
    // Declared before the stream, which writes to it through a pointer.
    std::vector<int> reads;
    AndroidFileStream stream(std::make_unique<CountingStream>(
        std::make_unique<AndroidFileSystemStream>("p!/assets/c.bin", FileSystemAccess::Read, false), &reads));
    std::vector<uint8_t> out(9000);
    EXPECT_EQ(100, stream.Read(out.data(), 0, 100));
    // The first block has 4096 - 100 = 3996 bytes left, so 504 more come from a second block. That
    // one brings only 904, the rest of the asset.
    EXPECT_EQ(4500, stream.Read(out.data(), 100, 4500));
    // The last 400 bytes are still cached. The package read after them brings 0, so the call
    // returns a short count.
    EXPECT_EQ(400, stream.Read(out.data(), 4600, 4096));
    EXPECT_EQ((std::vector<int>{4096, 904, 0}), reads);
    EXPECT_EQ(bytes, std::string(reinterpret_cast<char*>(out.data()), 5000));
    EXPECT_EQ(5000, stream.Position());
}

TEST_F(PackageFixture, SeeksLandOnTheNewPositionAndDropTheCache) {
    const std::string bytes = WriteAsset("c.bin", 6000);
    AndroidFileStream stream("p!/assets/c.bin", FileSystemAccess::Read, false);
    auto byteAt = [&](int64_t at) { return static_cast<uint8_t>(bytes[static_cast<size_t>(at)]); };
    uint8_t b[4] = {};
    ASSERT_EQ(4, stream.Read(b, 0, 4));  // fills the cache with the first 4096 bytes

    struct Case {
        int64_t offset;
        SeekOrigin origin;
        int64_t expected;
    };
    // Each read of 4 bytes moves the position on, and a Current row counts from there: 10 + 4 +
    // 4990 = 5004, and 5900 + 4 - 50 = 5854.
    const Case cases[] = {
        {10, SeekOrigin::Begin, 10},        // back inside the cached block
        {4990, SeekOrigin::Current, 5004},  // from the logical position, not the package stream's
        {-100, SeekOrigin::End, 5900},      // from the whole length
        {-50, SeekOrigin::Current, 5854},
        {99999, SeekOrigin::Begin, 6000},  // past the end: stops at the end
        {-99999, SeekOrigin::Current, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, stream.Seek(c.offset, c.origin));
        EXPECT_EQ(c.expected, stream.Position());
        const int n = stream.Read(b, 0, 4);
        if (c.expected >= 6000) {
            EXPECT_EQ(0, n);
        } else {
            ASSERT_EQ(4, n);
            EXPECT_EQ(byteAt(c.expected), b[0]);
            EXPECT_EQ(byteAt(c.expected + 3), b[3]);
        }
    }
    // Still the whole length, although the package stream underneath reports only what remains.
    EXPECT_EQ(6000, stream.Length());
}

TEST_F(PackageFixture, PackageStreamHasNoPositionAndLengthIsWhatRemains) {
    WriteAsset("c.bin", 100);
    AndroidFileSystemStream stream("p!/assets/c.bin", FileSystemAccess::Read, false);
    try {
        (void)stream.Position();
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Get position is not supported in AndroidFileSystemStream.", e.what());
    }
    uint8_t b[30];
    EXPECT_EQ(30, stream.Read(b, 0, 30));
    EXPECT_EQ(70, stream.Length());
    stream.Seek(-10, SeekOrigin::End);
    EXPECT_EQ(10, stream.Length());
    // A position past the end leaves a length of 0, not a negative one.
    stream.SetPosition(1000);
    EXPECT_EQ(0, stream.Length());
}

TEST_F(PackageFixture, DisposedStreamFailsAndWritingIsNotImplemented) {
    WriteAsset("c.bin", 10);
    AndroidFileStream stream("p!/assets/c.bin", FileSystemAccess::Read, false);
    EXPECT_TRUE(stream.CanRead());
    EXPECT_FALSE(stream.CanWrite());
    uint8_t b[1];
    // The writing calls fail on an open stream too, so they are checked before Dispose.
    EXPECT_THROW(stream.Write(b, 0, 1), NotImplementedError);
    EXPECT_THROW(stream.Flush(), NotImplementedError);
    EXPECT_THROW(stream.SetLength(1), NotImplementedError);
    stream.Dispose();
    // A second Dispose must not throw.
    stream.Dispose();
    // Each of these has to fail with ObjectDisposedError. Another exception type is not caught
    // below and would fail the test.
    const std::function<void()> uses[] = {
        [&] { stream.Read(b, 0, 1); },
        [&] { stream.Seek(0, SeekOrigin::Begin); },
        [&] { (void)stream.Length(); },
        [&] { (void)stream.Position(); },
    };
    for (const auto& use : uses) {
        try {
            use();
            ADD_FAILURE() << "no throw";
        } catch (const ObjectDisposedError& e) {
            EXPECT_STREQ("Stream has been closed", e.what());
        }
    }
}

}  // namespace
}  // namespace QVFramework
