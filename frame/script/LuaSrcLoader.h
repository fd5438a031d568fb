#pragma once
// A development loader: scripts straight from the project folder named by "ProjectConfig.json" two folders
// above the application, else from the game's script bundle. Nothing installs it in the game. Main thread
// only.

#include <memory>
#include <optional>
#include <string>

#include "frame/script/LuaAssetBundleLoader.h"
#include "frame/script/LuaLoaderBase.h"

namespace QV {

class LuaSrcLoader : public LuaLoaderBase {
  public:
    // The application's base folder (the package folder), and the full path of it + "../../".
    static std::string GameRootPath();
    static std::string LauncherRootPath();

    // Reads the project configuration; the bundle loader is made in every case.
    LuaSrcLoader();

    // The first search path holding the module's file, else the bundle loader's answer.
    std::optional<std::string> Load(std::string& name) override;
    using LuaLoaderBase::Dispose;
    void Dispose(bool disposing) override;

    LuaAssetBundleLoader& BundleLoader() { return *assetBundleLoader; }

  private:
    std::unique_ptr<LuaAssetBundleLoader> assetBundleLoader;
};

}  // namespace QV
