#pragma once
// Installs the addressable system's JSON content catalog "assetbundles/catalog_server.json" (the downloaded
// copy when there is one, else the packaged one) in place of every locator, when the build settings enable
// hot update. Nothing in the client makes one; scripts can (QV.Asset.CatalogLoader). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace QV::Asset {

class CatalogLoader {
  public:
    static constexpr std::string_view CatalogFilePath = "/assetbundles/catalog_server.json";
    static std::string ReadWriteCatalogFilePath();
    static std::string ReadOnlyCatalogFilePath();

    // Hot update off (or no build settings): onLoadCompleted runs before the constructor returns. Otherwise
    // it runs once the catalog is installed; not when the load fails (logged) or after Dispose.
    explicit CatalogLoader(std::function<void()> onLoadCompleted);
    CatalogLoader(const CatalogLoader&) = delete;
    CatalogLoader& operator=(const CatalogLoader&) = delete;
    ~CatalogLoader();

    void Dispose();

  private:
    // Shared with the pending completions, which may outlive the loader; Dispose empties it.
    std::shared_ptr<std::function<void()>> onHandlesLoaded;
};

}  // namespace QV::Asset
