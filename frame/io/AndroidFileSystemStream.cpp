/*
 * Opens an asset by the part of its path after the split flag and reads it through the platform's
 * stream, which moves forward or resets. Seek is therefore built from Reset and SkipForward, and
 * Read loops over partial results. Read, Seek and Length reach the asset through Stream(), which
 * throws once Close has dropped it; Close itself may be called repeatedly.
 */
#include "frame/io/AndroidFileSystemStream.h"

#include <stdexcept>

#include "engine/content/PackageAssets.h"

namespace QVFramework {

std::string_view FileSystemAccessName(FileSystemAccess access) {
    switch (access) {
        case FileSystemAccess::Unspecified:
            return "Unspecified";
        case FileSystemAccess::Read:
            return "Read";
        case FileSystemAccess::Write:
            return "Write";
        case FileSystemAccess::ReadWrite:
            return "ReadWrite";
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return "Unspecified";
}

// On a device this reaches the platform's asset manager through the player's current activity; here the
// engine's package source stands in for it, and the platform calls are left out.
std::shared_ptr<engine::PackageAssetManager> AndroidFileSystemStream::AssetManager() {
    const std::shared_ptr<engine::PackageActivity> activity = engine::PackagePlayer::CurrentActivity();
    if (activity == nullptr) throw std::runtime_error("Current activity is invalid.");
    std::shared_ptr<engine::PackageAssetManager> assets = activity->GetAssets();
    if (assets == nullptr) throw std::runtime_error("Asset manager is invalid.");
    return assets;
}

AndroidFileSystemStream::AndroidFileSystemStream(std::string_view fullPath, FileSystemAccess access,
                                                 bool createNew) {
    if (fullPath.empty()) throw std::runtime_error("Full path is invalid.");
    if (access != FileSystemAccess::Read)
        throw std::runtime_error("'" + std::string(FileSystemAccessName(access)) +
                                 "' is not supported in AndroidFileSystemStream.");
    if (createNew) throw std::runtime_error("Create new is not supported in AndroidFileSystemStream.");
    // In "base.apk!/assets/data/c.bin" the flag starts at 8, so the asset name starts at 8 + 9 =
    // 17: "data/c.bin". The last flag counts if there are several.
    const size_t split = fullPath.rfind(SplitFlag);
    if (split == std::string_view::npos) throw std::runtime_error("Can not find split flag in full path.");
    const std::shared_ptr<engine::PackageAssetManager> assets = AssetManager();
    m_FileStream = assets->Open(fullPath.substr(split + SplitFlagLength));
    if (m_FileStream == nullptr)
        throw std::runtime_error("Open file '" + std::string(fullPath) +
                                 "' from Android asset manager failure.");
    // Must be taken before any read or skip, since Available() falls as the stream advances and
    // Seek from End needs the full length.
    totalLength_ = m_FileStream->Available();
}

// Defined here because the header only forward-declares PackageAssetStream, and unique_ptr cannot
// delete an incomplete type.
AndroidFileSystemStream::~AndroidFileSystemStream() = default;

engine::PackageAssetStream& AndroidFileSystemStream::Stream() const {
    if (m_FileStream == nullptr) throw std::runtime_error("Stream has been closed");
    return *m_FileStream;
}

int64_t AndroidFileSystemStream::Position() const {
    throw std::runtime_error("Get position is not supported in AndroidFileSystemStream.");
}

int64_t AndroidFileSystemStream::Length() const {
    return Stream().Available();
}

void AndroidFileSystemStream::SkipForward(int64_t count) {
    engine::PackageAssetStream& stream = Stream();
    // One Skip may pass over fewer bytes than asked, so the rest is asked for again. A zero or
    // negative count moves nothing.
    while (count > 0) {
        const int64_t skipped = stream.Skip(count);
        if (skipped <= 0) break;  // at the end: stop instead of looping
        count -= skipped;
    }
}

void AndroidFileSystemStream::Seek(int64_t offset, SeekOrigin origin) {
    switch (origin) {
        case SeekOrigin::Begin:
            // The offset is counted from the start, so even a short step forward skips the whole
            // distance again.
            Stream().Reset();
            SkipForward(offset);
            break;
        case SeekOrigin::Current:
            SkipForward(offset);
            break;
        case SeekOrigin::End:
            // With a whole length of 100, End -10 becomes Begin 90.
            Seek(totalLength_ + offset, SeekOrigin::Begin);
            break;
    }
}

int AndroidFileSystemStream::Read(uint8_t* buffer, int startIndex, int length) {
    engine::PackageAssetStream& stream = Stream();
    if (buffer == nullptr || startIndex < 0 || length < 0)
        throw std::invalid_argument("Read arguments are out of range.");
    auto* out = reinterpret_cast<char*>(buffer) + startIndex;
    int count = 0;
    // A short result is not yet the end; a result below 1 is, and then the returned count may be
    // less than `length`.
    while (count < length) {
        const int got = stream.Read(out, count, length - count);
        if (got < 1) break;
        count += got;
    }
    return count;
}

void AndroidFileSystemStream::Close() {
    if (m_FileStream == nullptr) return;
    m_FileStream->Close();
    m_FileStream.reset();
}

}  // namespace QVFramework
