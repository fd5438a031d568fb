#pragma once
// A read-only byte stream over a file inside the application package, with a 4096-byte read-ahead cache so
// that many small reads become few package reads. It keeps its own logical position: a seek drops the cache
// and lands the package stream on the new position. One thread per stream.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "frame/foundation/StageworkException.h"
#include "frame/io/FileSystemStream.h"

namespace QVFramework {

// Any use of a disposed stream except Flush, SetLength, Write and Dispose.
class ObjectDisposedError : public std::logic_error {
  public:
    ObjectDisposedError() : std::logic_error("Stream has been closed") {}
};

class AndroidFileStream {
  public:
    static constexpr int kCacheSize = 4096;

    // Opens the package file for reading; `access` and `createNew` are not used. Throws as
    // AndroidFileSystemStream does.
    AndroidFileStream(std::string_view fullPath, FileSystemAccess access, bool createNew);
    // Over an opened package stream positioned at its start, whose Length() is then the whole length.
    explicit AndroidFileStream(std::unique_ptr<FileSystemStream> stream);
    ~AndroidFileStream();
    AndroidFileStream(const AndroidFileStream&) = delete;
    AndroidFileStream& operator=(const AndroidFileStream&) = delete;

    bool CanRead() const { return true; }
    bool CanSeek() const { return true; }
    bool CanWrite() const { return false; }

    // Fewer bytes than asked only at the end of the file.
    int Read(uint8_t* buffer, int offset, int count);
    // The new position, kept within [0, Length()].
    int64_t Seek(int64_t offset, SeekOrigin origin);
    // The file's whole length.
    int64_t Length() const;
    int64_t Position() const;
    void SetPosition(int64_t value) { Seek(value, SeekOrigin::Begin); }

    void Flush();
    void SetLength(int64_t value);
    void Write(const uint8_t* buffer, int offset, int count);
    void Dispose();

  private:
    void CheckOpen() const;

    std::unique_ptr<FileSystemStream> stream;
    std::unique_ptr<std::array<uint8_t, kCacheSize>> cacheBuffer;
    int cacheBytesCount = 0;
    int cacheBufferOffset = 0;
    int64_t length_ = 0;
    int64_t position_ = 0;  // of the next byte Read hands out
};

}  // namespace QVFramework
