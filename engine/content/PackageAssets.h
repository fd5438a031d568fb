#pragma once
// The files packaged inside the application package, as the platform's asset manager serves them: a named
// asset opens as a forward stream (read, skip, reset to the start, bytes still available, close). Ours is
// backed by a folder. The current activity, which hands out the asset manager, may be missing (tests, or
// before the platform is up). Main thread only.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class PackageAssetStream {
  public:
    PackageAssetStream(std::ifstream file, int64_t length);
    PackageAssetStream(const PackageAssetStream&) = delete;
    PackageAssetStream& operator=(const PackageAssetStream&) = delete;

    // Up to `length` bytes into buffer[offset...]; -1 at the end of the asset or once closed.
    int Read(char* buffer, int offset, int length);
    // Skips up to `count` bytes forward; returns how many were skipped (0 at the end or for count <= 0).
    int64_t Skip(int64_t count);
    // Back to the first byte.
    void Reset();
    // Bytes that can still be read from the current place.
    int64_t Available() const;
    void Close();
    bool IsClosed() const { return !file_.is_open(); }

  private:
    std::ifstream file_;
    int64_t length_;
    int64_t position_ = 0;
};

// Serves the files below its folder by their names relative to it ("data/c.bin").
class PackageAssetManager {
  public:
    explicit PackageAssetManager(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Null when there is no such file, or the name is empty, absolute or leaves the folder ("..").
    std::unique_ptr<PackageAssetStream> Open(std::string_view name) const;

    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

class PackageActivity {
  public:
    explicit PackageActivity(std::shared_ptr<PackageAssetManager> assets) : assets_(std::move(assets)) {}
    // Null when the activity has no asset manager.
    const std::shared_ptr<PackageAssetManager>& GetAssets() const { return assets_; }

  private:
    std::shared_ptr<PackageAssetManager> assets_;
};

class PackagePlayer {
  public:
    // Null until the platform (or a test) sets one.
    static std::shared_ptr<PackageActivity> CurrentActivity();
    static void SetCurrentActivity(std::shared_ptr<PackageActivity> activity);
};

}  // namespace engine
