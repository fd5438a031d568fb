#pragma once
// Where a content file is read from: the downloaded copy in the persistent data folder, or the copy shipped
// in the package.

#include <functional>
#include <string>

namespace QV {

class HotUpdateUtils {
  public:
    HotUpdateUtils() = delete;

    // Answers whether the content updater recorded the file at this read-write path as verified.
    using VerifiedCheck = std::function<bool(const std::string& readWritePath)>;

    // For a path relative to the content root ("assetbundles/customCatalog.bytes"): persistent data folder +
    // "/" + path when that file exists and the verified check (installed by the content updater) vouches for
    // it, else streaming-assets folder + "/" + path, also when the file is in neither place. Backslashes
    // become "/". A path that could leave the content root (absolute, or with an empty, "." or ".." step)
    // gives "" (logged).
    static std::string GetHotUpdateLoadPath(const std::string& relativePath);

    // Until one is installed, nothing in the read-write folder is trusted: a file planted there is ignored.
    static void SetVerifiedCheck(VerifiedCheck check);
    // The installed check's answer for a read-write path; false without one.
    static bool IsVerified(const std::string& readWritePath);

  private:
    static inline VerifiedCheck verifiedCheck_;  // main thread only
};

}  // namespace QV
