#pragma once
// Maps an addressable internal id to the local file the asset tools read it from: through the content
// updater's choice between the downloaded and the packaged copy (FrameHooks::downloadAssetPath) while the
// library uses asset bundles, else the id itself.

#include <cstdint>
#include <string>

namespace QV::Asset {

class QVAssetBundlePath {
  public:
    QVAssetBundlePath() = delete;

    // RuntimeDataPath + "/"; nothing reads it.
    static std::string RuntimePath();
    static std::string GetAssetPath(const std::string& internalId, uint64_t& offset);
};

}  // namespace QV::Asset
