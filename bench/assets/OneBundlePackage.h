#pragma once
// A package under the temporary folder with one bundle of texts and its catalog; the player made and the
// addressable system started on it. The one-text form holds "title.txt" ("hello").

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/addressables/AddressablesManager.h"
#include "assets/assetstools/BinaryWriter.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "engine/addressables/Addressables.h"
#include "engine/content/Application.h"
#include "engine/content/BundleWriter.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"

namespace bench {

struct OneBundlePackage {
    // `folderName`: below the temporary folder, made afresh; `assetPath`: the text's path in the bundle.
    OneBundlePackage(const std::string& folderName, const std::string& assetPath)
        : OneBundlePackage(folderName, std::vector<std::string>{assetPath}) {}

    // One text per path, named after the path's last part (unique), keyed by the path.
    OneBundlePackage(const std::string& folderName, const std::vector<std::string>& assetPaths) {
        namespace fs = std::filesystem;
        engine::Log::SetConsoleEnabled(false);
        root = fs::temp_directory_path() / folderName;
        fs::remove_all(root);
        const fs::path bundles = root / "package" / "streaming" / "assetbundles";
        fs::create_directories(bundles);
        engine::Application::Configure(root / "package", root / "data", {});
        engine::BundleWriter writer("bench");
        std::vector<engine::CatalogEntry> entries = {{"{streamingAssetsPath}/assetbundles/bench.bundle",
                                                      "NRAssetBundleProvider",
                                                      {"bench.bundle"},
                                                      {},
                                                      {},
                                                      engine::EngineTypes::AssetBundleResource()}};
        for (const std::string& path : assetPaths) {
            const std::string name = fs::path(path).filename().string();
            writer.AddAsset(name, "text", name == "title.txt" ? "hello" : path);
            entries.push_back({name,
                               "NRBundledAssetProvider",
                               {path},
                               {"bench.bundle"},
                               {},
                               engine::EngineTypes::TextAsset()});
        }
        writer.WriteToFile(bundles / "bench.bundle");
        QV::Asset::BinaryWriter out;
        QV::Asset::CustomCatalogSerializer::CustomSerializeToStream(entries, out);
        std::ofstream(bundles / "customCatalog.bytes", std::ios::binary) << out.Bytes();
        player = std::make_unique<engine::Player>();
        QV::AddressablesManager::Init([] {});
        player->RunFrame(0.02);
        QV::AddressablesManager::Update();
    }

    std::filesystem::path root;
    std::unique_ptr<engine::Player> player;
};

}  // namespace bench
