#include "app/DataFolderClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace app {

namespace {

DataFolderClaim Fail(DataFolderClaim claim, std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return claim;
}

}  // namespace

DataFolderClaim ClaimDataFolder(const std::filesystem::path& dataDir, std::string* error) {
    const std::filesystem::path lockFile = dataDir / "qvclient.lock";
    // Non-blocking: a FIFO in its place must not hold the start up.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd < 0) return Fail(DataFolderClaim::Unusable, error, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fail(DataFolderClaim::Unusable, error, "qvclient.lock is not a regular file");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return Fail(DataFolderClaim::InUse, error, "in use by another client");
        return Fail(DataFolderClaim::Unusable, error, std::strerror(code));
    }
    // The lock file may be left from an earlier run, so its opening proves nothing about writing: every
    // file the client writes is made beside its target first.
    std::string probe = (dataDir / "qvclient.probe.XXXXXX").string();
    const int probeFd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (probeFd < 0) {
        const int code = errno;
        ::close(fd);
        return Fail(DataFolderClaim::Unusable, error, std::strerror(code));
    }
    ::close(probeFd);
    ::unlink(probe.c_str());
    return DataFolderClaim::Claimed;  // fd stays open: see the header
}

}  // namespace app
