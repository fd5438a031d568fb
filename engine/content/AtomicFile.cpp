#include "engine/content/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"

namespace engine {

namespace {

std::atomic<unsigned> tempCounter{0};

// Closes a descriptor on every path out.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    bool Close() {
        if (fd_ < 0) return true;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void Report(std::string text, std::string* error) {
    if (error != nullptr)
        *error = std::move(text);
    else
        Log::Error(text);
}

void ReportFailure(const char* step, const std::filesystem::path& path, int code, std::string* error) {
    std::string text = "WriteFileAtomic: ";
    text += step;
    text += " failed for '";
    text += path.string();
    text += "': ";
    text += std::strerror(code);
    Report(std::move(text), error);
}

}  // namespace

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    if (path.filename().empty()) {
        Report("WriteFileAtomic: no file name in '" + path.string() + "'", error);
        return false;
    }
    // Unique per process and call, so two writers of one target never share a temporary file; a stale one
    // left by a crash is never read.
    std::filesystem::path temp = path;
    temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(tempCounter.fetch_add(1));

    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.Get() < 0) {
        ReportFailure("creating the temporary file", path, errno, error);
        return false;
    }
    auto abandon = [&](const char* step) {
        const int code = errno;
        fd.Close();
        ::unlink(temp.c_str());
        ReportFailure(step, path, code, error);
        return false;
    };
    if (!WriteAll(fd.Get(), bytes)) return abandon("writing");
    if (::fsync(fd.Get()) != 0) return abandon("flushing");
    if (!fd.Close()) return abandon("closing");
    if (::rename(temp.c_str(), path.c_str()) != 0) return abandon("renaming");

    // Make the rename itself durable; the new content is in place either way.
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
    return true;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

}  // namespace engine
