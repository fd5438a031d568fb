#pragma once
// Where a content file is read from: the downloaded copy in the persistent data folder, or the copy shipped
// in the package.

#include <functional>
#include <string>

#include "download/common/FileStamp.h"

namespace QV {

class HotUpdateUtils {
  public:
    HotUpdateUtils() = delete;

    using FileStamp = QVFramework::Download::FileStamp;
    using VerifyLevel = QVFramework::Download::VerifyLevel;
    // Answers whether the plain file at this read-write path, with this stamp, is trusted at this level.
    using VerifiedCheck =
        std::function<bool(const std::string& readWritePath, const FileStamp& stamp, VerifyLevel level)>;

    // For a path relative to the content root ("assetbundles/customCatalog.bytes"): WDownload::GetAssetPath
    // of persistent data folder + "/" + path, with the read-write copy trusted only when its bytes hash to
    // the installed list's MD5. Whenever the answer is not a trusted read-write copy, and before the download
    // is set up, it is streaming-assets folder + "/" + path, also when the file is in neither place.
    // Backslashes become "/". A path that could leave the content root (absolute, or with an empty, "." or
    // ".." step) gives "" (logged).
    static std::string GetHotUpdateLoadPath(const std::string& relativePath);

    // Installed by the local layout at its Setup. Until one is, nothing in the read-write folder is trusted:
    // a file planted there is ignored.
    static void SetVerifiedCheck(VerifiedCheck check);
    // The installed check's answer; false without one.
    static bool IsVerified(const std::string& readWritePath, const FileStamp& stamp, VerifyLevel level);

  private:
    static inline VerifiedCheck verifiedCheck_;  // main thread only
};

}  // namespace QV
