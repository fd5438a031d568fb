#pragma once
// QVUtility::Path: path texts for the engine's loaders and web requests, and the empty-folder sweep.

#include <string>
#include <string_view>

#include "frame/util/QVUtility.h"

namespace QVFramework {

class QVUtility::Path {
  public:
    // Every backslash turned into a slash.
    static std::string GetRegularPath(std::string_view path);
    // The regular path as a file URL ("/srv/a" -> "file:///srv/a", "D:\a" -> "file:///D:/a"); a text that
    // already has a scheme ("://") is returned unchanged.
    static std::string GetRemotePath(std::string_view path);
    // Removes the folder when neither it nor any folder below it holds a file, and returns true; removes only
    // the empty branches and returns false otherwise, or on any file-system failure. Symbolic links count as
    // files and are never followed. An empty name throws StageworkException "Directory name is invalid.".
    static bool RemoveEmptyDirectory(std::string_view directoryName);
};

}  // namespace QVFramework
