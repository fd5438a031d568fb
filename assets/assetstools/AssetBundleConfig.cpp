/*
 * Turns JSON manifests into bundle records and answers lookups by bundle path or asset path.
 * Create parses through FromJson, then fills two maps from path to position in manifiest, which
 * the getters follow. Positions survive a move of the collection or growth of the vector, but not
 * reordering or removal of records.
 */
#include "assets/assetstools/AssetBundleConfig.h"

#include "engine/content/JsonSerializer.h"
#include "frame/log/QVLog.h"

namespace QV::Asset {

std::string AssetBundleConfig::ToString() const {
    std::string text = "[ assetBundlePath : " + path + ".  assetPath : ";
    // The last asset gets a separator too: assets a and b give "a, b, .  md5 : ".
    for (const std::string& asset : assetsPath) text += asset + ", ";
    text += ".  md5 : " + md5 + ".  zipPath : " + zipPath + ".  size : " + std::to_string(size) +
            ".  isInBase : " + (isInBase ? "True" : "False") + ".  ";
    return text;
}

std::optional<AssetBundleConfigCollection> AssetBundleConfigCollection::FromJson(const std::string& json,
                                                                                 std::string* error) {
    AssetBundleConfigCollection collection;
    if (!engine::JsonSerializer::FromJson(json, collection, error)) return std::nullopt;
    return collection;
}

std::optional<AssetBundleConfigCollection> AssetBundleConfigCollection::Create(const std::string& json,
                                                                               std::string* error) {
    std::optional<AssetBundleConfigCollection> collection = FromJson(json, error);
    if (!collection) return std::nullopt;
    // emplace leaves an existing entry alone and reports false, so a repeated key is detected
    // without a separate lookup.
    auto add = [&](std::map<std::string, size_t>& index, const std::string& key, size_t at) {
        if (index.emplace(key, at).second) return true;
        if (error != nullptr) *error = "An item with the same key has already been added. Key: " + key;
        return false;
    };
    // If bundles 0 and 1 both list "a.png", the first stores 0, the second is refused, and the
    // whole collection is dropped with the key named in error. An asset thus belongs to exactly
    // one bundle.
    for (size_t i = 0; i < collection->manifiest.size(); ++i) {
        const AssetBundleConfig& config = collection->manifiest[i];
        if (!add(collection->configsKeyABPath, config.path, i)) return std::nullopt;
        for (const std::string& asset : config.assetsPath)
            if (!add(collection->configsKeyAssetPath, asset, i)) return std::nullopt;
    }
    return collection;
}

std::string AssetBundleConfigCollection::ToJson(const AssetBundleConfigCollection& collection) {
    return engine::JsonSerializer::ToJson(collection);
}

void AssetBundleConfigCollection::AddAssetBundleConfig(AssetBundleConfig config) {
    manifiest.push_back(std::move(config));
}

const AssetBundleConfig* AssetBundleConfigCollection::GetConfigByBundlePath(const std::string& path) const {
    const auto it = configsKeyABPath.find(path);
    // The stored position is used unchecked, so manifiest must keep at least the records Create
    // indexed.
    if (it != configsKeyABPath.end()) return &manifiest[it->second];
    QV::QVLog::Info("[ResMgr] bundlePath : \"" + path + "\" config missing!");
    return nullptr;
}

const AssetBundleConfig* AssetBundleConfigCollection::GetConfigByAssetPath(const std::string& path) const {
    const auto it = configsKeyAssetPath.find(path);
    if (it != configsKeyAssetPath.end()) return &manifiest[it->second];
    QV::QVLog::Info("[ResMgr] assetpath : \"" + path + "\" config missing!");
    return nullptr;
}

}  // namespace QV::Asset
