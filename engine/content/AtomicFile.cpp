#include "engine/content/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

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

// Temporary files are "<file name>.tmp.<pid>.<n>": unique per process and call, so two writers of one target
// never share one, and a stale one left by a crash is never read.
constexpr std::string_view kTempInfix = ".tmp.";

std::filesystem::path TempPath(const std::filesystem::path& path, unsigned n) {
    std::filesystem::path temp = path;
    temp += std::string(kTempInfix) + std::to_string(::getpid()) + "." + std::to_string(n);
    return temp;
}

bool ReadDecimal(std::string_view text, long long& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

// The writer's pid when name is one of target's temporary file names.
bool TempWriter(std::string_view name, std::string_view target, pid_t& pid) {
    if (!name.starts_with(target) || !name.substr(target.size()).starts_with(kTempInfix)) return false;
    const std::string_view rest = name.substr(target.size() + kTempInfix.size());
    const size_t dot = rest.find('.');
    long long writer = 0, n = 0;
    if (dot == std::string_view::npos || !ReadDecimal(rest.substr(0, dot), writer) ||
        !ReadDecimal(rest.substr(dot + 1), n) || writer == 0 || writer > INT32_MAX)
        return false;
    pid = static_cast<pid_t>(writer);
    return true;
}

bool ProcessAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                     const std::filesystem::path& temporaryPath, unsigned mode) {
    return WriteFilesAtomic({{path, bytes, temporaryPath, mode}}, error);
}

bool WriteFilesAtomic(std::initializer_list<AtomicFileWrite> files, std::string* error, bool flushFolders) {
    for (const AtomicFileWrite& file : files) {
        if (file.path.filename().empty()) {
            Report("WriteFileAtomic: no file name in '" + file.path.string() + "'", error);
            return false;
        }
    }
    const AtomicFileWrite* const list = files.begin();
    const size_t count = files.size();
    std::vector<std::filesystem::path> temps;  // the temporary files made so far, in order
    temps.reserve(count);
    std::vector<int> fds(count, -1);
    // Temporary files from `from` on go (those before it are renamed already).
    auto abandon = [&](size_t from, const char* step, const std::filesystem::path& path, int code) {
        for (int& fd : fds)
            if (fd >= 0) ::close(std::exchange(fd, -1));
        for (size_t i = from; i < temps.size(); ++i) ::unlink(temps[i].c_str());
        ReportFailure(step, path, code, error);
        return false;
    };

    for (size_t i = 0; i < count; ++i) {
        const AtomicFileWrite& file = list[i];
        // A named temporary file may be a crashed write's leftover: it goes, never read, so that the new
        // one gets this write's mode. The umask may narrow the mode, never widen it; the rename carries it.
        const bool named = !file.temporaryPath.empty();
        const std::filesystem::path temp =
            named ? file.temporaryPath : TempPath(file.path, tempCounter.fetch_add(1));
        if (named) ::unlink(temp.c_str());
        fds[i] =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(file.mode));
        if (fds[i] < 0) return abandon(0, "creating the temporary file", file.path, errno);
        temps.push_back(temp);
        if (!WriteAll(fds[i], file.bytes)) return abandon(0, "writing", file.path, errno);
#ifdef __linux__
        // Every file's data on its way before the first flush waits, so that one journal commit can carry
        // them all.
        if (count > 1) ::sync_file_range(fds[i], 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }
    for (size_t i = 0; i < count; ++i) {
        if (::fsync(fds[i]) != 0) return abandon(0, "flushing", list[i].path, errno);
        if (::close(std::exchange(fds[i], -1)) != 0) return abandon(0, "closing", list[i].path, errno);
    }
    for (size_t i = 0; i < count; ++i)
        if (::rename(temps[i].c_str(), list[i].path.c_str()) != 0)
            return abandon(i, "renaming", list[i].path, errno);

    // Make the renames themselves durable; the new content is in place either way.
    if (!flushFolders) return true;
    std::vector<std::filesystem::path> folders;
    for (const AtomicFileWrite& file : files) {
        std::filesystem::path folder = file.path.parent_path();
        if (folder.empty()) folder = ".";
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() >= 0) ::fsync(dir.Get());
        folders.push_back(std::move(folder));
    }
    return true;
}

int RemoveStaleTemporaryFiles(const std::filesystem::path& path) {
    const std::string target = path.filename().string();
    if (target.empty()) return 0;
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        pid_t writer = 0;
        if (!TempWriter(it->path().filename().string(), target, writer)) continue;
        if (writer == ::getpid() || ProcessAlive(writer)) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

bool IsPresentButNoRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    // Non-blocking, so opening a FIFO returns at once; it is then refused as no regular file. The flag does
    // nothing to reads of a regular file.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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
