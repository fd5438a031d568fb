#pragma once
// The game's script loader: reads each module as a text asset of the script bundle.

#include <optional>
#include <string>
#include <string_view>

#include "engine/content/Bundle.h"
#include "frame/script/LuaLoaderBase.h"

namespace QV {

// Module "app/init/main" is the asset "Assets/artsres/luabytes/app/init/main.lua.bytes"; a module may also be
// named relative to the "app" or "configs" folder, and the root wins. Names are lower-cased, never dot-split.
// Main thread only.
class LuaAssetBundleLoader : public LuaLoaderBase {
  public:
    static constexpr std::string_view LuaBundleRelativePath =
        "assetbundles/assets-artsres-luabytes@1_assets_all.bundle";

    // The bundle is wherever the content updater says its current copy lies (HotUpdateUtils).
    LuaAssetBundleLoader();
    // The bundle at a given file path.
    explicit LuaAssetBundleLoader(std::string assetBundlePath);
    // Unloads a bundle still open (without the disposal's log line), so its name is free for the next loader.
    ~LuaAssetBundleLoader() override;

    // The module's bytes, or nothing with the failure logged. Opens the bundle on first use and keeps it open
    // until disposal; a failed open is retried by the next load. Once disposed, answers nothing and never
    // reopens the bundle (an interpreter closing next frame must not take the bundle's name from the new
    // one).
    std::optional<std::string> Load(std::string& name) override;
    // The same, for callers outside the interpreter.
    std::optional<std::string> LoadAPI(std::string& name) { return Load(name); }

    using LuaLoaderBase::Dispose;
    // Logs "LuaAssetBundleLoader Dispose", then unloads the bundle with every asset loaded from it.
    void Dispose(bool disposing) override;

    const std::string& AssetBundlePath() const { return assetBundlePath_; }
    // How many times this loader opened its bundle file (successfully or not).
    int BundleOpenCount() const { return bundleOpenCount_; }

  private:
    std::optional<std::string> Find(const std::string& name);
    void UnloadBundle();

    std::string assetBundlePath_;
    engine::Ref<engine::Bundle> luaAssetBundle_;
    std::string assetName_;  // reused by every search, so a require allocates no name
    bool disposed_ = false;
    int bundleOpenCount_ = 0;
};

}  // namespace QV
