#pragma once
// Where the asset tools library keeps its bundles: under "/assetsBundle" of the package's streaming assets
// (read-only) and of the persistent data folder (read-write). Read when asked, so they follow the
// application's folders.

#include <string>
#include <string_view>

namespace QV::Asset {

class QVAssetsConfig {
  public:
    QVAssetsConfig() = delete;

    static constexpr std::string_view RuntimeSettingsFilename = "settings.json";
    static constexpr std::string_view RuntimeCatalogFilename = "catalog.json";
    static constexpr std::string_view AssetCatalogFilename = "AssetBundle.json";

    static std::string RuntimeDataPath();
    static std::string ReadWritePath();
    static std::string ReadOnlyPath();
};

}  // namespace QV::Asset
