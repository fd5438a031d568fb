/*
 * Reads the download settings, then hands the download's entry points to the current FrameHooks.
 * Both reads come first, so a refused setting returns before the HTTPS flag or a hook has changed.
 */
#include "download/InstallDownload.h"

#include "download/facade/HotUpdateManager.h"
#include "download/facade/HotUpdateUtils.h"
#include "download/facade/WDownload.h"
#include "download/wrap_Download.h"
#include "engine/content/PackageSettings.h"
#include "frame/base/FrameHooks.h"

namespace QV {

bool InstallDownload(const engine::PackageSettings& settings, std::string* error) {
    engine::SettingsObject download;
    bool requireHttps = false;
    if (!settings.ReadObject("download", download, error) ||
        !download.ReadBool("requireHttps", requireHttps, error))
        return false;
    QVFramework::WDownload::SetRequireHttps(requireHttps);
    FrameHooks& hooks = FrameHooks::Current();
    hooks.downloadSetup = &QVFramework::WDownload::Setup;
    hooks.hotUpdateLoadPath = &HotUpdateUtils::GetHotUpdateLoadPath;
    // The manager is looked up when the hook runs, so installing the hook does not touch the
    // instance.
    hooks.hotUpdateShutdown = [] { HotUpdateManager::Instance().Shutdown(); };
    hooks.downloadAssetPath = &QVFramework::WDownload::GetAssetPath;
    hooks.AddScriptClasses(&RegisterDownloadScriptClasses);
    return true;
}

}  // namespace QV
