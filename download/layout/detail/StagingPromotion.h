#pragma once
// The blocking body of a promotion: every file staged below the read-write root's staging folder is renamed
// over its place below the root, on several pool threads at once.

#include <string>
#include <string_view>

namespace QVFramework::Download::detail {

// A staged file's place is its path below the staging folder, joined to the root. No link is followed: a
// staged link (or anything but a plain file) is deleted, not moved, and a file whose destination folder is
// not a plain folder fails. A file that cannot move is reported ("Delete previous updating version error
// {0}" under "CopyTempDownloadFiles") and the others still move. Only when all moved is the staging folder
// deleted, and the result true. A missing staging folder is true. Any thread.
bool PromoteStagedFiles(const std::string& readWriteRoot, std::string_view stagingFolderName);

}  // namespace QVFramework::Download::detail
