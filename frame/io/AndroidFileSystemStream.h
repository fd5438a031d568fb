#pragma once
// A file inside the application package ("base.apk!/assets/data/c.bin"), read through the asset manager of
// the current activity. Read-only and forward-reading; seeking resets and skips. Every failure throws
// std::runtime_error with the stream's own text. One thread per stream.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frame/io/FileSystemStream.h"

namespace engine {
class PackageAssetManager;
class PackageAssetStream;
}  // namespace engine

namespace QVFramework {

class AndroidFileSystemStream : public FileSystemStream {
  public:
    static constexpr std::string_view SplitFlag = "!/assets/";
    static constexpr int SplitFlagLength = 9;

    AndroidFileSystemStream(std::string_view fullPath, FileSystemAccess access, bool createNew);
    ~AndroidFileSystemStream() override;

    // Throws: the stream has no position of its own.
    int64_t Position() const override;
    void SetPosition(int64_t value) override { Seek(value, SeekOrigin::Begin); }
    // The bytes still available from the current place.
    int64_t Length() const override;
    // End counts from the asset's whole length, taken when it was opened.
    void Seek(int64_t offset, SeekOrigin origin) override;
    int Read(uint8_t* buffer, int startIndex, int length) override;
    void Close() override;

    // The asset's whole length, as available right after opening.
    int64_t TotalLength() const { return totalLength_; }

  private:
    static std::shared_ptr<engine::PackageAssetManager> AssetManager();
    void SkipForward(int64_t count);
    engine::PackageAssetStream& Stream() const;

    std::unique_ptr<engine::PackageAssetStream> m_FileStream;
    int64_t totalLength_ = 0;
};

}  // namespace QVFramework
