#pragma once
// The base of the file-system streams, and the access modes they are opened with.

#include <cstdint>
#include <string_view>

namespace QVFramework {

enum class FileSystemAccess { Unspecified = 0, Read = 1, Write = 2, ReadWrite = 3 };

std::string_view FileSystemAccessName(FileSystemAccess access);

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

class FileSystemStream {
  public:
    virtual ~FileSystemStream() = default;

    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t value) = 0;
    virtual int64_t Length() const = 0;
    virtual void Seek(int64_t offset, SeekOrigin origin) = 0;
    // Copies up to `length` bytes to buffer[startIndex...]; returns the count, 0 at the end.
    virtual int Read(uint8_t* buffer, int startIndex, int length) = 0;
    virtual void Close() = 0;
};

}  // namespace QVFramework
