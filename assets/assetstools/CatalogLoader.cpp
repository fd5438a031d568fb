/*
 * Runs a chain of asynchronous steps that ends with one JSON catalog in place of the earlier
 * locators. The constructor starts the initialization, whose completion calls LoadCatalog, whose
 * own completion runs the caller's function. The steps share one pointer to that function, so it
 * can be emptied while they are pending.
 */
#include "assets/assetstools/CatalogLoader.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/ContentCatalog.h"
#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "frame/app/AppMain.h"
#include "frame/app/GameConfigs.h"
#include "frame/log/QVLog.h"

namespace QV::Asset {

namespace {

void LoadCatalog(const std::shared_ptr<std::function<void()>>& callback) {
    // With an error code, exists does not throw. A path that cannot be examined counts as absent,
    // and the packaged catalog is taken.
    std::error_code ec;
    const std::string readWrite = CatalogLoader::ReadWriteCatalogFilePath();
    const std::string path =
        std::filesystem::exists(readWrite, ec) ? readWrite : CatalogLoader::ReadOnlyCatalogFilePath();
    QV::QVLog::Info("[CatalogLoader OnAddressableInitCompleted] Load catalog start, filePath: " + path);
    // Cleared before the load starts, so the earlier locators are gone whatever its outcome.
    engine::Addressables::ClearResourceLocators();
    engine::LoadContentCatalogAsync(path, true).OnCompleted([callback](const engine::OperationHandle& done) {
        if (done.Status() != engine::OperationStatus::Succeeded) {
            engine::Log::Error("[CatalogLoader] Load catalog failed: " + done.DebugName());
            return;
        }
        const auto result = done.Result().As<engine::ContentCatalogResult>();
        QV::QVLog::Info("[CatalogLoader OnCatalogLoaded] Load catalog end, filePath: " +
                        (result && result->Locator() ? result->Locator()->LocatorId() : std::string()));
        // The pointer is set on this path, but the function behind it may have been emptied since.
        if (*callback) (*callback)();
    });
}

}  // namespace

std::string CatalogLoader::ReadWriteCatalogFilePath() {
    return engine::Application::PersistentDataPath() + std::string(CatalogFilePath);
}

std::string CatalogLoader::ReadOnlyCatalogFilePath() {
    return engine::Application::StreamingAssetsPath() + std::string(CatalogFilePath);
}

CatalogLoader::CatalogLoader(std::function<void()> onLoadCompleted) {
    const std::shared_ptr<QV::GameConfigs> configs = QV::AppMain::GameConfigs();
    if (!configs || !configs->enableHotUpdate) {
        // onHandlesLoaded stays null here, which makes a later Dispose do nothing.
        if (onLoadCompleted) onLoadCompleted();
        return;
    }
    onHandlesLoaded = std::make_shared<std::function<void()>>(std::move(onLoadCompleted));
    engine::Addressables::InitializeAsync().OnCompleted(
        [callback = onHandlesLoaded](const engine::OperationHandle& done) {
            if (done.IsValid()) done.Release();
            LoadCatalog(callback);
        });
}

CatalogLoader::~CatalogLoader() = default;

void CatalogLoader::Dispose() {
    // Resetting the pointer alone would leave the pending completions with their own reference to
    // a function they could still call.
    if (onHandlesLoaded) *onHandlesLoaded = nullptr;
    onHandlesLoaded.reset();
}

}  // namespace QV::Asset
