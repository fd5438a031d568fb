/*
 * Turns one lstat result into a stamp, refusing whatever is not a regular file.
 */
#include "download/common/FileStamp.h"

#include <sys/stat.h>

namespace QVFramework::Download {

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    // Seconds are widened before scaling: 2 s and 5 ns give 2000000005.
    return FileStamp{static_cast<int64_t>(facts.st_size),
                     static_cast<int64_t>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec};
}

}  // namespace QVFramework::Download
