#pragma once
// The static facade of the content update. For now only its start-up entry: the download roots are
// recorded and the start-up branch reports at once; the update itself comes with its subsystem.

#include <cstdint>
#include <functional>
#include <string>

namespace QVFramework {

class WDownload {
  public:
    WDownload() = delete;

    // Records both roots (backslashes turned into "/") and the address root. When the foundation root
    // exists, calls completed(true) inside this call; without one, never calls it.
    static void Setup(const std::string& readWritePath, const std::string& readOnlyPath,
                      const std::string& addressRoot, const std::function<void(bool)>& completed);

    // The local file to read a content path from ("\" turned into "/"). A path under the read-write root
    // gives its read-write form when the updater's verified check accepts that file and it exists, else the
    // same relative path under the read-only root; any other path is given back as it is. Bundles start at
    // offset 0.
    static std::string GetAssetPath(const std::string& path, uint64_t& offset);

    // As recorded by the last Setup; empty before.
    static const std::string& ReadWritePath() { return readWritePath_; }
    static const std::string& ReadOnlyPath() { return readOnlyPath_; }
    static const std::string& AddressRoot() { return addressRoot_; }

  private:
    // Main thread only.
    static inline std::string readWritePath_;
    static inline std::string readOnlyPath_;
    static inline std::string addressRoot_;
};

}  // namespace QVFramework
