/*
 * Serves reads out of a buffer refilled from the package stream and tracks the caller's position
 * apart from it. Between calls the package stream stands ahead of position_ by the cached bytes
 * not yet handed out, so Seek moves both and empties the cache. Once Dispose has run, Read, Seek,
 * Length and Position throw through CheckOpen.
 */
#include "frame/io/AndroidFileStream.h"

#include <algorithm>
#include <cstring>

#include "frame/io/AndroidFileSystemStream.h"

namespace QVFramework {

AndroidFileStream::AndroidFileStream(std::string_view fullPath, FileSystemAccess /*access*/,
                                     bool /*createNew*/)
    : AndroidFileStream(std::make_unique<AndroidFileSystemStream>(fullPath, FileSystemAccess::Read, false)) {}

AndroidFileStream::AndroidFileStream(std::unique_ptr<FileSystemStream> opened)
    : stream(std::move(opened)), cacheBuffer(std::make_unique<std::array<uint8_t, kCacheSize>>()) {
    // Taken before the first read: the package stream's Length() counts only the bytes still left
    // and shrinks as the cache fills.
    length_ = stream->Length();
}

AndroidFileStream::~AndroidFileStream() {
    if (stream != nullptr) stream->Close();
}

void AndroidFileStream::CheckOpen() const {
    if (stream == nullptr) throw ObjectDisposedError();
}

int AndroidFileStream::Read(uint8_t* buffer, int offset, int count) {
    CheckOpen();
    if (buffer == nullptr || offset < 0 || count < 0)
        throw std::invalid_argument("Read arguments are out of range.");
    int total = 0;
    // For 5000 bytes from an empty cache, the loop fills 4096, copies them, refills and copies the
    // last 904.
    while (count > 0) {
        const int unread = cacheBytesCount - cacheBufferOffset;
        if (unread > 0) {
            const int n = std::min(unread, count);
            std::memcpy(buffer + offset, cacheBuffer->data() + cacheBufferOffset, static_cast<size_t>(n));
            cacheBufferOffset += n;
            offset += n;
            count -= n;
            total += n;
            if (count == 0) break;
        }
        cacheBufferOffset = 0;
        cacheBytesCount = stream->Read(cacheBuffer->data(), 0, kCacheSize);
        // At the end of the file the bytes copied so far are still returned, and a later Read asks
        // the stream again.
        if (cacheBytesCount <= 0) {
            cacheBytesCount = 0;
            break;
        }
    }
    position_ += total;
    return total;
}

int64_t AndroidFileStream::Seek(int64_t offset, SeekOrigin origin) {
    CheckOpen();
    int64_t base = 0;
    if (origin == SeekOrigin::Current) base = position_;
    if (origin == SeekOrigin::End) base = length_;
    // With length 100 and position 90, Current +20 gives 110, held to 100; End -10 gives 90.
    const int64_t target = std::clamp(base + offset, int64_t{0}, length_);
    // The package stream has read ahead of the logical position: what the cache held is stale now.
    cacheBytesCount = 0;
    cacheBufferOffset = 0;
    stream->Seek(target, SeekOrigin::Begin);
    position_ = target;
    return position_;
}

int64_t AndroidFileStream::Length() const {
    CheckOpen();
    return length_;
}

int64_t AndroidFileStream::Position() const {
    CheckOpen();
    return position_;
}

void AndroidFileStream::Flush() {
    throw NotImplementedError("Flush is not implemented.");
}
void AndroidFileStream::SetLength(int64_t) {
    throw NotImplementedError("SetLength is not implemented.");
}
void AndroidFileStream::Write(const uint8_t*, int, int) {
    throw NotImplementedError("Write is not implemented.");
}

void AndroidFileStream::Dispose() {
    // Null after an earlier Dispose, so a second call, or the destructor afterwards, closes
    // nothing again.
    if (stream != nullptr) {
        stream->Close();
        stream.reset();
    }
    cacheBuffer.reset();
    cacheBytesCount = 0;
    cacheBufferOffset = 0;
}

}  // namespace QVFramework
