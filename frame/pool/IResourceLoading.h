#pragma once
// How frame/ loads assets through the resource manager of the asset library, which installs itself here at
// start-up; tests install a fake. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Asset.h"

namespace QV {

class IResourceLoading {
  public:
    // Called on the main thread with the path as asked and the asset, or null when it could not be loaded.
    using LoadCallback = std::function<void(const std::string& path, const engine::AssetPtr& asset)>;

    virtual ~IResourceLoading() = default;
    // `typeName` is the asset type asked for ("text").
    virtual void LoadAsync(const std::string& path, std::string_view typeName, LoadCallback callback) = 0;
    // Loads at once, taking one reference as LoadAsync does; null when it could not be loaded. The default
    // loads nothing, for implementations that only load asynchronously.
    virtual engine::AssetPtr LoadSync(const std::string& path, std::string_view typeName) {
        (void)path;
        (void)typeName;
        return nullptr;
    }
    // Drops one reference taken by LoadAsync.
    virtual void Unload(const std::string& path) = 0;

    // Null until installed.
    static IResourceLoading* Current();
    static void Install(std::shared_ptr<IResourceLoading> loading);
};

}  // namespace QV
