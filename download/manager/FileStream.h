#pragma once
// A read-write file with a write buffer: what the download agents write into and the resume trailer is kept
// in. Every operation takes the stream's own lock, so the slices of one shared partial file and its trailer
// never tear one another's writes; a closed stream refuses everything with "Cannot access a closed file.".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

namespace QVFramework::Download {

class FileStream {
  public:
    enum class Mode {
        Open,          // an existing file only
        OpenOrCreate,  // the file as it is, created when missing
        Create,        // a new, empty file (an existing one is emptied)
    };

    // Read and write. Throws std::system_error naming the path when the file cannot be opened.
    FileStream(const std::filesystem::path& path, Mode mode);
    // Flushes (a failure is lost) and closes.
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    int64_t Position() const;
    void Seek(int64_t position);
    void SeekToEnd();
    int64_t Length() const;
    // Writes at the position, which moves past the bytes.
    void Write(const uint8_t* bytes, size_t count);
    // Seek and Write as one step.
    void WriteAt(int64_t position, const uint8_t* bytes, size_t count);
    // Up to count bytes from the position, which moves past them; 0 at the end.
    size_t Read(uint8_t* bytes, size_t count);
    // Hands the buffered bytes to the system.
    void Flush();
    // Flushes and closes; later calls throw. Closing twice does nothing.
    void Close();
    bool IsOpen() const;

  private:
    void CheckOpen() const;
    void FlushLocked() const;
    void WriteLocked(const uint8_t* bytes, size_t count);

    static constexpr size_t kBufferBytes = 256 * 1024;

    mutable std::mutex mutex_;
    int fd_ = -1;                          // guarded by mutex_
    int64_t position_ = 0;                 // guarded by mutex_
    mutable std::vector<uint8_t> buffer_;  // guarded by mutex_: bytes not yet written, ending at position_
};

}  // namespace QVFramework::Download
