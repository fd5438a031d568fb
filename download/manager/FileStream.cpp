/*
 * Reads and writes one file with positioned calls (pwrite, pread), keeping its own position and
 * collecting small writes in a buffer. The buffered bytes end at position_, so whatever moves the
 * position other than a write that continues there, or needs the file's real content or length,
 * flushes first. Public methods take the lock; the Locked helpers expect it held and must not take
 * it again, as the mutex is not recursive.
 */
#include "download/manager/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace QVFramework::Download {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// pwrite may take fewer bytes than asked, so the loop goes on from where it stopped: of 100 bytes
// at offset 0, a write of 60 leaves 40 for offset 60. A call interrupted by a signal (EINTR) is
// simply repeated.
void WriteAll(int fd, int64_t offset, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("Could not write the file");
        }
        bytes += written;
        offset += written;
        count -= static_cast<size_t>(written);
    }
}

}  // namespace

FileStream::FileStream(const std::filesystem::path& path, Mode mode) {
    int flags = O_RDWR | O_CLOEXEC;
    if (mode == Mode::OpenOrCreate) flags |= O_CREAT;
    if (mode == Mode::Create) flags |= O_CREAT | O_TRUNC;
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0) ThrowErrno("Could not open the file '" + path.string() + "'");
}

FileStream::~FileStream() {
    try {
        Close();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor has no one to tell
    }
}

void FileStream::CheckOpen() const {
    if (fd_ < 0) throw std::runtime_error("Cannot access a closed file.");
}

void FileStream::FlushLocked() const {
    if (buffer_.empty()) return;
    // position_ is the end of the buffered bytes, so with position 1000 and 200 bytes buffered the
    // write begins at 800.
    const int64_t start = position_ - static_cast<int64_t>(buffer_.size());
    // Emptied first: a failed write is reported once, not again by every later call.
    std::vector<uint8_t> pending;
    pending.swap(buffer_);
    buffer_.reserve(pending.capacity());
    WriteAll(fd_, start, pending.data(), pending.size());
    pending.clear();
    // Hands the emptied vector, with its capacity, back to buffer_ for the next writes.
    buffer_.swap(pending);
}

int64_t FileStream::Position() const {
    const std::lock_guard lock(mutex_);
    CheckOpen();
    return position_;
}

void FileStream::Seek(int64_t position) {
    if (position < 0)
        throw std::invalid_argument("An attempt was made to move the position before the beginning.");
    const std::lock_guard lock(mutex_);
    CheckOpen();
    // Staying put keeps the buffer, so a writer that continues where it stopped forces no early
    // flush.
    if (position == position_) return;
    FlushLocked();
    position_ = position;
}

void FileStream::SeekToEnd() {
    const std::lock_guard lock(mutex_);
    CheckOpen();
    FlushLocked();
    struct stat info {};
    if (::fstat(fd_, &info) != 0) ThrowErrno("Could not read the file's length");
    position_ = info.st_size;
}

int64_t FileStream::Length() const {
    const std::lock_guard lock(mutex_);
    CheckOpen();
    FlushLocked();
    struct stat info {};
    if (::fstat(fd_, &info) != 0) ThrowErrno("Could not read the file's length");
    return info.st_size;
}

void FileStream::Write(const uint8_t* bytes, size_t count) {
    const std::lock_guard lock(mutex_);
    CheckOpen();
    WriteLocked(bytes, count);
}

void FileStream::WriteAt(int64_t position, const uint8_t* bytes, size_t count) {
    if (position < 0)
        throw std::invalid_argument("An attempt was made to move the position before the beginning.");
    const std::lock_guard lock(mutex_);
    CheckOpen();
    if (position != position_) {
        FlushLocked();
        position_ = position;
    }
    WriteLocked(bytes, count);
}

void FileStream::WriteLocked(const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    // With 200 KiB buffered, a chunk of 56 KiB still fits and fills the 256 KiB exactly; one of
    // 100 KiB flushes the 200 first and is then buffered alone.
    if (buffer_.size() + count > kBufferBytes || count >= kBufferBytes) {
        FlushLocked();
        if (count >= kBufferBytes) {  // a large chunk goes straight through, not copied first
            WriteAll(fd_, position_, bytes, count);
            position_ += static_cast<int64_t>(count);
            return;
        }
    }
    if (buffer_.capacity() < kBufferBytes) buffer_.reserve(kBufferBytes);
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    position_ += static_cast<int64_t>(count);
}

size_t FileStream::Read(uint8_t* bytes, size_t count) {
    const std::lock_guard lock(mutex_);
    CheckOpen();
    // pread cannot see buffered bytes, and position_ may move on only once the buffer is empty.
    FlushLocked();
    size_t total = 0;
    while (total < count) {
        const ssize_t got = ::pread(fd_, bytes + total, count - total, static_cast<off_t>(position_));
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("Could not read the file");
        }
        if (got == 0) break;
        total += static_cast<size_t>(got);
        position_ += got;
    }
    return total;
}

void FileStream::Flush() {
    const std::lock_guard lock(mutex_);
    CheckOpen();
    FlushLocked();
}

void FileStream::Close() {
    const std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    const int fd = fd_;
    try {
        FlushLocked();
    } catch (...) {
        // Marked closed even though the flush failed, so the destructor or a second Close does not
        // close this descriptor number again, which the system may have given to another file by
        // then.
        fd_ = -1;
        ::close(fd);
        throw;
    }
    fd_ = -1;
    if (::close(fd) != 0) ThrowErrno("Could not close the file");
}

bool FileStream::IsOpen() const {
    const std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

}  // namespace QVFramework::Download
