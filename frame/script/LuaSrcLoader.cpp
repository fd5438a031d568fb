/*
 * Serves scripts from a project's source folders first and falls back to the script bundle. The
 * constructor reads the configuration beside the launcher and fills the inherited search list,
 * which Load then walks from the front. Without a usable project the list stays empty, so each
 * load goes to the bundle loader.
 */
#include "frame/script/LuaSrcLoader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "frame/script/ProjectConfigJson.h"
#include "frame/util/FileUtil.h"

namespace QV {

namespace fs = std::filesystem;

std::string LuaSrcLoader::GameRootPath() {
    return engine::Application::DataPath() + "/";
}

std::string LuaSrcLoader::LauncherRootPath() {
    std::error_code ec;
    // For a data path "/g/app/data" this normalises "/g/app/data/../../" to "/g/".
    fs::path path = fs::absolute(fs::path(GameRootPath() + "../../"), ec).lexically_normal();
    return path.string();
}

LuaSrcLoader::LuaSrcLoader() {
    // A lambda, so that an early return skips only the project setup and the bundle loader below
    // is still made.
    [this] {
        const std::string configPath = (fs::path(LauncherRootPath()) / ProjectConfigJson::kFileName).string();
        const std::optional<std::string> text = ::FileUtil::ReadFile(configPath);
        if (!text) return;
        const std::optional<ProjectConfigJson> config = ProjectConfigJson::FromJson(*text);
        std::error_code ec;
        if (!config || config->ProjectPath().empty() || !fs::is_directory(config->ProjectPath(), ec)) return;
        const std::string assets = (fs::path(config->ProjectPath()) / "NREngine/Assets").string();
        const std::string root = (fs::path(assets) / "lua").string();
        if (!fs::is_directory(assets, ec) || !fs::is_directory(root, ec)) return;
        engine::Log::Warning("[LuaSrcLoader] 使用工程中的源码\nassetsPath:" + assets +
                             "\nluaRootPath:" + root);
        const std::string suffix(LuaLoaderPath::LuaSuffix);
        AddSearchPath(LuaLoaderPath(root, suffix));
        AddSearchPath(LuaLoaderPath(root + "/app", suffix));
        AddSearchPath(LuaLoaderPath(root + "/configs", suffix));
        std::vector<std::string> scriptFolders;
        // The error code keeps the walk from throwing; a failure ends it, and the folders found so
        // far are still used.
        for (fs::recursive_directory_iterator it(assets, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec) && it->path().filename() == "LuaScript")
                scriptFolders.push_back(it->path().string());
        }
        std::sort(scriptFolders.begin(), scriptFolders.end());  // the same order on every machine
        for (const std::string& folder : scriptFolders) AddSearchPath(LuaLoaderPath(folder, suffix));
    }();
    assetBundleLoader = std::make_unique<LuaAssetBundleLoader>();
}

std::optional<std::string> LuaSrcLoader::Load(std::string& name) {
    std::string fullName;
    for (const LuaLoaderPath& path : luaSearchPaths_) {
        path.GetFullname(name, fullName);
        if (::FileUtil::IsFileExists(fullName)) {
            // A file that exists but cannot be read does not end the search; the next path is
            // tried.
            if (std::optional<std::string> bytes = ::FileUtil::ReadFile(fullName)) return bytes;
        }
    }
    if (!assetBundleLoader) return std::nullopt;
    return assetBundleLoader->Load(name);
}

void LuaSrcLoader::Dispose(bool disposing) {
    if (!disposing) return;
    // The bundle loader is disposed but not released, so BundleLoader() still returns a valid
    // reference afterwards.
    if (assetBundleLoader) assetBundleLoader->Dispose();
    luaSearchPaths_.clear();
}

}  // namespace QV
