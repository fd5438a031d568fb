/*
 * Opens files below a folder as byte streams of fixed length, and keeps the current activity in
 * one static shared slot. Open checks the name and the file, then hands the opened file and its
 * size to a stream. The stream tracks its own position_ and judges the end by length_.
 */
#include "engine/content/PackageAssets.h"

#include <algorithm>
#include <system_error>

namespace engine {

namespace {
std::shared_ptr<PackageActivity>& CurrentActivitySlot() {
    static std::shared_ptr<PackageActivity> activity;
    return activity;
}

// A name stays inside the folder: relative, and no step climbs out of it.
bool IsInsideName(std::string_view name) {
    if (name.empty()) return false;
    const std::filesystem::path path{std::string(name)};
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    // Compares whole path parts: "a..b" passes, while "a/../b" is refused even though it would end
    // inside.
    for (const auto& part : path)
        if (part == "..") return false;
    return true;
}
}  // namespace

PackageAssetStream::PackageAssetStream(std::ifstream file, int64_t length)
    : file_(std::move(file)), length_(length) {}

int PackageAssetStream::Read(char* buffer, int offset, int length) {
    if (!file_.is_open() || buffer == nullptr || offset < 0 || length < 0) return -1;
    if (length == 0) return 0;
    if (position_ >= length_) return -1;
    // Cuts the request at the end: with length 10 and position 8, asking for 5 reads 2, and the
    // next call returns -1.
    const int64_t wanted = std::min<int64_t>(length, length_ - position_);
    file_.read(buffer + offset, static_cast<std::streamsize>(wanted));
    const auto got = static_cast<int64_t>(file_.gcount());
    if (got <= 0) {
        // A failed read leaves error flags that would make a later seek fail.
        file_.clear();
        return -1;
    }
    position_ += got;
    return static_cast<int>(got);
}

int64_t PackageAssetStream::Skip(int64_t count) {
    if (!file_.is_open() || count <= 0) return 0;
    // The result can be smaller than count, and is 0 at the end.
    const int64_t skipped = std::min(count, length_ - position_);
    if (skipped <= 0) return 0;
    position_ += skipped;
    file_.seekg(static_cast<std::streamoff>(position_));
    return skipped;
}

void PackageAssetStream::Reset() {
    if (!file_.is_open()) return;
    // Must come before seekg, which does nothing while the fail flag is set.
    file_.clear();
    position_ = 0;
    file_.seekg(0);
}

int64_t PackageAssetStream::Available() const {
    return file_.is_open() ? length_ - position_ : 0;
}

void PackageAssetStream::Close() {
    if (file_.is_open()) file_.close();
}

std::unique_ptr<PackageAssetStream> PackageAssetManager::Open(std::string_view name) const {
    if (!IsInsideName(name)) return nullptr;
    const std::filesystem::path file = folder_ / std::filesystem::path(std::string(name));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return nullptr;
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    // The length is fixed here, so bytes appended to the file later are not read.
    return std::make_unique<PackageAssetStream>(std::move(in), static_cast<int64_t>(size));
}

std::shared_ptr<PackageActivity> PackagePlayer::CurrentActivity() {
    return CurrentActivitySlot();
}

void PackagePlayer::SetCurrentActivity(std::shared_ptr<PackageActivity> activity) {
    // Drops the slot's share in the previous activity; passing null empties the slot.
    CurrentActivitySlot() = std::move(activity);
}

}  // namespace engine
