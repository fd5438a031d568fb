#include "download/facade/WDownload.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "download/facade/HotUpdateUtils.h"
#include "engine/core/World.h"
#include "frame/root/Stagework.h"

namespace QVFramework {

namespace {

std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

void WDownload::Setup(const std::string& readWritePath, const std::string& readOnlyPath,
                      const std::string& addressRoot, const std::function<void(bool)>& completed) {
    readWritePath_ = Slashed(readWritePath);
    readOnlyPath_ = Slashed(readOnlyPath);
    addressRoot_ = addressRoot;
    // Looked up, not made: Stagework::Instance() would create the root.
    if (engine::World::Current().FindFirst<Stagework>() == nullptr) return;
    // Nothing is ever staged yet, so there is nothing to promote: ready at once.
    if (completed) completed(true);
}

std::string WDownload::GetAssetPath(const std::string& path, uint64_t& offset) {
    offset = 0;
    std::string slashed = Slashed(path);
    std::string relative;
    if (!readWritePath_.empty() && slashed.starts_with(readWritePath_ + "/"))
        relative = slashed.substr(readWritePath_.size());
    else if (!readOnlyPath_.empty() && slashed.starts_with(readOnlyPath_ + "/"))
        relative = slashed.substr(readOnlyPath_.size());
    else
        return slashed;
    const std::string readWrite = readWritePath_ + relative;
    std::error_code ec;
    if (QV::HotUpdateUtils::IsVerified(readWrite) && std::filesystem::is_regular_file(readWrite, ec))
        return readWrite;
    return readOnlyPath_ + relative;
}

}  // namespace QVFramework
