/*
 * Appends one bundle folder suffix to the application's folders on each call; RuntimeDataPath and
 * ReadOnlyPath give the same streaming assets path, while ReadWritePath uses the persistent data
 * folder.
 */
#include "assets/assetstools/QVAssetsConfig.h"

#include "engine/content/Application.h"

namespace QV::Asset {

namespace {
constexpr std::string_view kBundleFolder = "/assetsBundle";
}

std::string QVAssetsConfig::RuntimeDataPath() {
    return engine::Application::StreamingAssetsPath() + std::string(kBundleFolder);
}

std::string QVAssetsConfig::ReadWritePath() {
    return engine::Application::PersistentDataPath() + std::string(kBundleFolder);
}

std::string QVAssetsConfig::ReadOnlyPath() {
    return engine::Application::StreamingAssetsPath() + std::string(kBundleFolder);
}

}  // namespace QV::Asset
