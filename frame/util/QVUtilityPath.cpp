#include "frame/util/QVUtilityPath.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "frame/foundation/StageworkException.h"

namespace QVFramework {

namespace fs = std::filesystem;

namespace {

bool RemoveIfEmpty(const fs::path& directory) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(directory, error))) return false;

    std::vector<fs::path> folders;
    bool holdsOther = false;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        fs::file_status status = it->symlink_status(error);
        if (error) return false;
        if (fs::is_directory(status)) {
            folders.push_back(it->path());
        } else {
            holdsOther = true;  // a file, a link or anything else keeps the folder
        }
    }
    if (error) return false;

    int kept = 0;
    for (const auto& folder : folders) {
        if (!RemoveIfEmpty(folder)) ++kept;
    }
    if (kept > 0 || holdsOther) return false;
    // remove() refuses a folder that is no longer empty (something appeared meanwhile): that reads as false.
    return fs::remove(directory, error) && !error;
}

}  // namespace

std::string QVUtility::Path::GetRegularPath(std::string_view path) {
    std::string regular(path);
    for (char& c : regular) {
        if (c == '\\') c = '/';
    }
    return regular;
}

std::string QVUtility::Path::GetRemotePath(std::string_view path) {
    std::string regular = GetRegularPath(path);
    if (regular.find("://") != std::string::npos) return regular;
    std::string prefixed = "file:///" + regular;
    // One left-to-right pass, like the platform's text replace: "/srv" gets exactly three slashes.
    constexpr std::string_view kFour = "file:////";
    std::string result;
    result.reserve(prefixed.size());
    size_t pos = 0;
    for (size_t found; (found = prefixed.find(kFour, pos)) != std::string::npos; pos = found + kFour.size()) {
        result.append(prefixed, pos, found - pos).append("file:///");
    }
    result.append(prefixed, pos, std::string::npos);
    return result;
}

bool QVUtility::Path::RemoveEmptyDirectory(std::string_view directoryName) {
    if (directoryName.empty()) throw StageworkException("Directory name is invalid.");
    return RemoveIfEmpty(fs::path(directoryName));
}

}  // namespace QVFramework
