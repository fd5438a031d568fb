#pragma once
// An asset bundle: our container of named, typed assets and their sub-assets, loaded whole and validated,
// with the process-wide list of loaded bundles. Main thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Object.h"

namespace engine {

class Bundle : public Object {
  public:
    // The bundle's own name (stored in the file) is its Name(). One bundle of a name may be loaded at a time:
    // loading it again before it is unloaded logs an error and gives nothing. Every failure is logged with
    // its reason and gives an empty Ref. The loaded bundle belongs to the process-wide list until Unload.
    static Ref<Bundle> LoadFromFile(const std::filesystem::path& path);
    static Ref<Bundle> LoadFromMemory(std::string bytes);

    static std::vector<Ref<Bundle>> AllLoadedBundles();
    static void UnloadAll(bool unloadAllLoadedObjects);

    ~Bundle() override;

    // Main assets only; names are matched exactly (case kept).
    bool Contains(std::string_view name) const;
    // Main asset names in stored order (sorted bytewise by the writer).
    std::vector<std::string> AssetNames() const;

    // Made on first load; later loads give the same object. Empty for an unknown name.
    Ref<Asset> LoadAsset(std::string_view name);
    // The main asset followed by its sub-assets in stored order; empty for an unknown name.
    std::vector<Ref<Asset>> LoadAssetWithSubAssets(std::string_view name);
    // Every main asset, each followed by its sub-assets, in stored order.
    std::vector<Ref<Asset>> LoadAllAssets();
    // Lets go of one asset loaded from this bundle: every Ref to it reads empty, and a later load makes it
    // anew from the bundle's data. False, and nothing done, for an object that is no loaded asset of it.
    bool UnloadAsset(const Asset* asset);
    // Assets and sub-assets loaded from it and not let go of.
    size_t LoadedAssetCount() const;

    // Drops the bundle's data and removes it from the list; every Ref to the bundle reads empty afterwards.
    // With true, every asset loaded from it reads empty too; with false those assets stay usable (kept alive
    // by the engine until the process ends).
    void Unload(bool unloadAllLoadedObjects);

  private:
    struct Entry {
        std::string_view name;  // views into bytes_
        std::string_view typeName;
        std::string_view data;
        uint32_t parent;
        std::vector<uint32_t> subAssets;  // entry indices, for main assets
        AssetPtr asset;                   // made on first load
    };

    explicit Bundle(std::string bytes);
    static Ref<Bundle> Register(std::string bytes, const std::string& source);
    // Validates bytes_ whole and builds the entries and the name index; false with a reason when corrupt.
    bool Parse(std::string* reason);
    Asset* Materialise(uint32_t index);

    std::string bytes_;  // never resized after Parse: the entries and the index view into it
    std::vector<Entry> entries_;
    std::unordered_map<std::string_view, uint32_t> index_;  // main asset name -> entry
};

}  // namespace engine
