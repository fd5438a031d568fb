#pragma once
// A JSON bundle manifest: each bundle with its assets, digest, archive path, size, base-package flag and
// download priority, indexed by bundle path and by asset path. Nothing in the client reads or writes one.
// Its JSON form is the engine serializer's: {"manifiest": [{"path": ..., "assetsPath": [...], ...}, ...]};
// the indexes are not part of it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Describe.h"

namespace QV::Asset {

struct AssetBundleConfig {
    std::string path;
    std::vector<std::string> assetsPath;
    std::string md5;
    std::string zipPath;
    int64_t size = 0;
    bool isInBase = false;
    int32_t priority = 0;

    // Every field but priority, each followed by ".  "; the text has no closing bracket.
    std::string ToString() const;
};
QV_DESCRIBE(AssetBundleConfig, path, assetsPath, md5, zipPath, size, isInBase, priority)

class AssetBundleConfigCollection {
  public:
    std::vector<AssetBundleConfig> manifiest;

    // With both indexes; empty, with the reason in error, when the text does not parse or fit, or when a
    // bundle path or an asset path is listed twice.
    static std::optional<AssetBundleConfigCollection> Create(const std::string& json,
                                                             std::string* error = nullptr);
    // Without indexes.
    static std::optional<AssetBundleConfigCollection> FromJson(const std::string& json,
                                                               std::string* error = nullptr);
    static std::string ToJson(const AssetBundleConfigCollection& collection);

    // Appends to manifiest; the indexes stay as Create made them.
    void AddAssetBundleConfig(AssetBundleConfig config);
    // Null, after the information line `[ResMgr] bundlePath : "<path>" config missing!` (or `assetpath`),
    // when the index made by Create does not hold the path. The pointer is valid until manifiest changes.
    const AssetBundleConfig* GetConfigByBundlePath(const std::string& path) const;
    const AssetBundleConfig* GetConfigByAssetPath(const std::string& path) const;

  private:
    std::map<std::string, size_t> configsKeyABPath;     // bundle path -> index in manifiest
    std::map<std::string, size_t> configsKeyAssetPath;  // asset path -> index in manifiest
};
QV_DESCRIBE(AssetBundleConfigCollection, manifiest)

}  // namespace QV::Asset
