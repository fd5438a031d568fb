/*
 * Reads the display file asynchronously, parses its JSON into rows and answers path lookups from
 * the resulting table. LoadDisplay starts the load and Fill merges the rows once it completes, so
 * GetAssetPath gives an empty string for an id not merged yet. The callback also runs after a
 * failure, so it doesn't prove that rows arrived.
 */
#include "frame/pool/ConfigAssetManager.h"

#include <memory>
#include <vector>

#include "frame/log/QVLog.h"
#include "frame/pool/IResourceLoading.h"
#include "frame/util/JsonUtil.h"

namespace QV {

void ConfigAssetManager::LoadDisplay(std::function<void()> callback) {
    const std::string path(kDisplayPath);
    IResourceLoading* loading = IResourceLoading::Current();
    if (loading == nullptr) {  // no asset library: nothing can be there
        QVLog::LogWarning("不存在配置文件[display.json]");
        if (callback) callback();
        return;
    }
    // The manager may be destroyed before the load completes: the callback reaches the table only while
    // it lives.
    std::weak_ptr<Table> table = configAssets;
    loading->LoadAsync(
        path, "text",
        [table, callback = std::move(callback)](const std::string& loaded, const engine::AssetPtr& asset) {
            if (asset != nullptr && !asset->IsDestroyed()) {
                if (const std::shared_ptr<Table> rows = table.lock()) Fill(*rows, asset->Text());
            } else
                QVLog::LogWarning("不存在配置文件[display.json]");
            if (callback) callback();
            // Unloads after the callback, and asks for the loader again because the one that
            // started the load may no longer be the current one.
            if (IResourceLoading* current = IResourceLoading::Current()) current->Unload(loaded);
        });
}

void ConfigAssetManager::Fill(Table& table, std::string_view json) {
    std::string error;
    const std::optional<std::vector<ConfigAsset>> rows =
        JsonUtil::FromJson<std::vector<ConfigAsset>>(json, &error);
    // A failed parse leaves the rows already in the table untouched.
    if (!rows) {
        QVLog::LogError("[ConfigAssetManager] display.json: " + error);
        return;
    }
    for (const ConfigAsset& row : *rows) table[row.id] = row;
}

std::string ConfigAssetManager::GetAssetPath(int assetId) const {
    const auto it = configAssets->find(assetId);
    return it == configAssets->end() ? std::string() : it->second.path;
}

}  // namespace QV
