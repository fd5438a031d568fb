/*
 * Resolves an internal id to a path and an offset: the id itself when bundles are off, else the
 * hook's answer, else the id with forward slashes.
 */
#include "assets/assetstools/QVAssetBundlePath.h"

#include <algorithm>

#include "assets/assetstools/AssetsManager.h"
#include "assets/assetstools/QVAssetsConfig.h"
#include "frame/base/FrameHooks.h"

namespace QV::Asset {

std::string QVAssetBundlePath::RuntimePath() {
    return QVAssetsConfig::RuntimeDataPath() + "/";
}

std::string QVAssetBundlePath::GetAssetPath(const std::string& internalId, uint64_t& offset) {
    // Zeroed first, as only the hook can set another offset.
    offset = 0;
    if (!AssetsManager::UseAssetBundle()) return internalId;
    if (const auto& hook = QV::FrameHooks::Current().downloadAssetPath) return hook(internalId, offset);
    std::string path = internalId;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace QV::Asset
