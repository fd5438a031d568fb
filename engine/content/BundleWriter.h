#pragma once
// Builds bundle files for engine::Bundle: the packer tool and tests write bundles through it.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class BundleWriter {
  public:
    // The name the loaded bundle reports as its Name(); one bundle of a name is loaded at a time.
    explicit BundleWriter(std::string bundleName);

    // False (with a logged reason) when the name or type is empty or the name is already taken.
    bool AddAsset(std::string name, std::string typeName, std::string bytes);
    // Adds a sub-asset to a main asset added before; its name is unique within that asset only.
    bool AddSubAsset(std::string_view assetName, std::string name, std::string typeName, std::string bytes);
    bool Contains(std::string_view assetName) const;
    // Replaces the type of a main asset added before.
    bool SetTypeName(std::string_view assetName, std::string typeName);

    // The container's bytes: main assets sorted bytewise by name, each followed by its sub-assets in the
    // order they were added, so equal input gives equal bytes. Nothing (logged) past the format's limits.
    std::optional<std::string> Build() const;
    // Build, then a crash-safe write to path (its folder must exist).
    bool WriteToFile(const std::filesystem::path& path) const;

  private:
    struct Item {
        std::string name;
        std::string typeName;
        std::string bytes;
    };
    struct MainAsset {
        std::string typeName;
        std::string bytes;
        std::vector<Item> subAssets;
    };

    std::string bundleName_;
    std::map<std::string, MainAsset, std::less<>> assets_;  // sorted: the stored order
};

// The stored type of a packed file, by the end of its name (case ignored, longest suffix first):
// ".template.json" template, ".scene.json" scene, ".json" data, ".bytes"/".txt" text, others "bytes".
std::string_view AssetTypeForFileName(std::string_view fileName);

}  // namespace engine
