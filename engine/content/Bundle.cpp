/*
 * Turns a byte string, read from disk or passed in, into a listed bundle and makes its assets on
 * demand. Both loaders end in Register, where Parse validates the bytes and builds entries and a
 * name index that view into them; the bundle is listed only if its name is free. The load methods
 * resolve names to entry indices and go through Materialise, which creates an entry's asset once
 * and keeps it there. Unload takes the bundle off the list and either destroys its assets or parks
 * them beside the list. No lock guards this shared registry, so calls must stay on one thread.
 */
#include "engine/content/Bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "engine/content/detail/BundleFormat.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/TextureAsset.h"

namespace engine {

namespace {

using namespace engine::detail;

struct Registry {
    std::vector<std::unique_ptr<Bundle>> loaded;  // in load order
    // Assets of bundles unloaded with false: nothing else owns them, and their Refs must stay valid.
    std::vector<AssetPtr> detached;
};

// Built on the first call, so it is ready whichever bundle comes first. It lives until the process
// ends, and the parked assets with it.
Registry& Loaded() {
    static Registry registry;
    return registry;
}

// Reads the whole file in one pass; false with a reason.
bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes, std::string* reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    // Closes the descriptor on each return below, after strerror has already turned errno into
    // text, so the close cannot disturb the reason.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = "not a regular file";
        return false;
    }
    bytes->clear();
    // Only a hint that saves reallocations: the loop reads until end of file, so a file that grew
    // or shrank since fstat is still taken as it is.
    bytes->reserve(static_cast<size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any byte arrived; nothing is lost by trying
            // again.
            if (errno == EINTR) continue;
            *reason = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        bytes->append(buffer, static_cast<size_t>(n));
    }
    return true;
}

std::string EntryReason(uint32_t index, std::string_view what) {
    return "entry " + std::to_string(index) + ": " + std::string(what);
}

// The range [offset, offset + length) of a section of sectionSize bytes, or false when it does not fit.
bool FitsIn(uint64_t offset, uint64_t length, uint64_t sectionSize) {
    // Subtracts instead of adding, because offset + length could wrap. With offset 10, length 2^64
    // - 1 and a section of 20, the sum would wrap to 9 and pass; here the length is compared with
    // 20 - 10 = 10 and refused. The first test keeps the subtraction from going below zero.
    return offset <= sectionSize && length <= sectionSize - offset;
}

}  // namespace

Bundle::Bundle(std::string bytes) : bytes_(std::move(bytes)) {
    // The registry of core cannot name this class: mapped when the first bundle is made.
    static const bool mapped = (TypeRegistry::MapClass(typeid(Bundle), EngineTypes::Bundle()), true);
    (void)mapped;
}

Bundle::~Bundle() = default;

Ref<Bundle> Bundle::LoadFromFile(const std::filesystem::path& path) {
    std::string bytes;
    std::string reason;
    if (!ReadWholeFile(path, &bytes, &reason)) {
        Log::Error("Bundle: cannot load '" + path.string() + "': " + reason);
        return {};
    }
    return Register(std::move(bytes), "'" + path.string() + "'");
}

Ref<Bundle> Bundle::LoadFromMemory(std::string bytes) {
    return Register(std::move(bytes), "from memory");
}

// Parse has to run before the duplicate check, since the name comes out of the bytes. On either
// failure the unique_ptr frees the bundle and the list is left as it was. source serves only the
// log messages.
Ref<Bundle> Bundle::Register(std::string bytes, const std::string& source) {
    std::unique_ptr<Bundle> bundle(new Bundle(std::move(bytes)));
    std::string reason;
    if (!bundle->Parse(&reason)) {
        Log::Error("Bundle: cannot load " + source + ": " + reason);
        return {};
    }
    Registry& registry = Loaded();
    for (const auto& other : registry.loaded) {
        if (other->Name() == bundle->Name()) {
            Log::Error("Bundle: cannot load " + source + ": a bundle named '" + bundle->Name() +
                       "' is already loaded");
            return {};
        }
    }
    // Taken before the move empties the unique_ptr. The bundle itself stays at this address when
    // the list grows or shrinks, as only the owning pointers are moved.
    Bundle* raw = bundle.get();
    registry.loaded.push_back(std::move(bundle));
    return raw;
}

// Expects the layout header, entry table, string table, data section, with nothing between or
// after. Results are built in locals and stored in the members only once all checks have passed,
// so a refused file leaves the bundle without entries.
bool Bundle::Parse(std::string* reason) {
    const std::string_view file = bytes_;
    const uint64_t size = file.size();
    if (size < kBundleHeaderSize) {
        *reason = "truncated: " + std::to_string(size) + " bytes, the header needs " +
                  std::to_string(kBundleHeaderSize);
        return false;
    }
    if (file.substr(0, kBundleMagic.size()) != kBundleMagic) {
        *reason = "not a bundle (bad magic)";
        return false;
    }
    const uint32_t version = ReadU32(file, kHeaderVersion);
    if (version != kBundleVersion) {
        *reason = "unsupported version " + std::to_string(version);
        return false;
    }
    const uint32_t entryCount = ReadU32(file, kHeaderEntryCount);
    const uint32_t bundleNameOffset = ReadU32(file, kHeaderNameOffset);
    const uint32_t bundleNameLength = ReadU32(file, kHeaderNameLength);
    const uint32_t stringsSize = ReadU32(file, kHeaderStringsSize);
    const uint64_t dataSize = ReadU64(file, kHeaderDataSize);

    // Every count and size is checked against what is left of the file before anything is allocated.
    uint64_t left = size - kBundleHeaderSize;
    // Dividing bounds the count so that the product subtracted below cannot exceed what is left.
    // With 100 bytes left and entries of 40, 100 / 40 gives 2, so a count of 3 is refused.
    if (entryCount > left / kBundleEntrySize) {
        *reason = "entry count " + std::to_string(entryCount) + " exceeds the file (" + std::to_string(size) +
                  " bytes)";
        return false;
    }
    const uint64_t entriesAt = kBundleHeaderSize;
    left -= uint64_t{entryCount} * kBundleEntrySize;
    if (stringsSize > left) {
        *reason = "string table of " + std::to_string(stringsSize) + " bytes exceeds the file";
        return false;
    }
    const uint64_t stringsAt = entriesAt + uint64_t{entryCount} * kBundleEntrySize;
    left -= stringsSize;
    if (dataSize > left) {
        *reason = "data section of " + std::to_string(dataSize) + " bytes exceeds the file";
        return false;
    }
    const uint64_t dataAt = stringsAt + stringsSize;
    // Together with the test above this demands an exact fit: with 50 bytes left, a data size of
    // 51 is refused as too large and 49 as leaving 1 byte over.
    if (dataSize < left) {
        *reason = std::to_string(left - dataSize) + " unexpected bytes after the data section";
        return false;
    }
    const std::string_view strings = file.substr(stringsAt, stringsSize);
    const std::string_view data = file.substr(dataAt, dataSize);

    if (bundleNameLength == 0) {
        *reason = "the bundle has no name";
        return false;
    }
    if (!FitsIn(bundleNameOffset, bundleNameLength, stringsSize)) {
        *reason = "bundle name exceeds the string table";
        return false;
    }

    std::vector<Entry> entries;
    entries.reserve(entryCount);
    // First pass: checks each entry on its own. Parents are only range-checked here, because an
    // entry may name a parent stored after it.
    for (uint32_t i = 0; i < entryCount; ++i) {
        const size_t at = entriesAt + size_t{i} * kBundleEntrySize;
        const uint32_t nameOffset = ReadU32(file, at + kEntryNameOffset);
        const uint32_t nameLength = ReadU32(file, at + kEntryNameLength);
        const uint32_t typeOffset = ReadU32(file, at + kEntryTypeOffset);
        const uint32_t typeLength = ReadU32(file, at + kEntryTypeLength);
        const uint64_t dataOffset = ReadU64(file, at + kEntryDataOffset);
        const uint64_t dataLength = ReadU64(file, at + kEntryDataSize);
        const uint32_t parent = ReadU32(file, at + kEntryParent);
        if (nameLength == 0) {
            *reason = EntryReason(i, "empty name");
            return false;
        }
        if (!FitsIn(nameOffset, nameLength, stringsSize)) {
            *reason = EntryReason(i, "name exceeds the string table");
            return false;
        }
        if (typeLength == 0) {
            *reason = EntryReason(i, "empty type name");
            return false;
        }
        if (!FitsIn(typeOffset, typeLength, stringsSize)) {
            *reason = EntryReason(i, "type name exceeds the string table");
            return false;
        }
        if (!FitsIn(dataOffset, dataLength, dataSize)) {
            *reason = EntryReason(i, "data exceeds the data section");
            return false;
        }
        if (parent != kNoParent && parent >= entryCount) {
            *reason =
                EntryReason(i, "sub-asset of entry " + std::to_string(parent) + ", which is out of range");
            return false;
        }
        // The views point into bytes_, not into a copy, so they stay good when the entries are
        // moved into the member.
        entries.push_back(Entry{strings.substr(nameOffset, nameLength),
                                strings.substr(typeOffset, typeLength),
                                data.substr(dataOffset, dataLength),
                                parent,
                                {},
                                nullptr});
    }

    // Second pass, now that all entries exist: indexes the main assets and attaches the
    // sub-assets. Sub-assets stay out of the index, so their names may repeat or equal a main
    // asset's.
    std::unordered_map<std::string_view, uint32_t> index;
    index.reserve(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) {
        Entry& entry = entries[i];
        if (entry.parent == kNoParent) {
            // emplace keeps the earlier entry when the name is taken, so it->second is the first
            // user of the name, for the message.
            auto [it, added] = index.emplace(entry.name, i);
            if (!added) {
                *reason = EntryReason(i, "name already used by entry " + std::to_string(it->second));
                return false;
            }
            continue;
        }
        // One level only: a sub-asset belongs to a main asset.
        Entry& owner = entries[entry.parent];
        // Also catches an entry that names itself: if entry 3 has parent 3, its owner is entry 3,
        // which has a parent, and the file is refused.
        if (owner.parent != kNoParent) {
            *reason = EntryReason(
                i, "sub-asset of entry " + std::to_string(entry.parent) + ", which is a sub-asset itself");
            return false;
        }
        // i only rises, so each list ends up in stored order.
        owner.subAssets.push_back(i);
    }

    SetName(std::string(strings.substr(bundleNameOffset, bundleNameLength)));
    entries_ = std::move(entries);
    index_ = std::move(index);
    return true;
}

bool Bundle::Contains(std::string_view name) const {
    return index_.contains(name);
}

std::vector<std::string> Bundle::AssetNames() const {
    std::vector<std::string> names;
    names.reserve(index_.size());
    for (const Entry& entry : entries_)
        if (entry.parent == kNoParent) names.emplace_back(entry.name);
    return names;
}

// The index must be in range; callers take it from index_, from a subAssets list or from a walk of
// entries_. The entry keeps ownership and the returned pointer is borrowed. Name and data are
// passed as fresh strings, not views, so an asset can outlive bytes_ when Unload parks it.
Asset* Bundle::Materialise(uint32_t index) {
    Entry& entry = entries_[index];
    if (!entry.asset) {
        // A stored material becomes a Material, its bytes naming its shader; a stored mesh a Mesh; a stored
        // texture a TextureAsset of the size its bytes give.
        if (entry.typeName == Material::kTypeName)
            entry.asset = std::make_shared<Material>(std::string(entry.name), std::string(entry.data));
        else if (entry.typeName == Mesh::kTypeName)
            entry.asset = std::make_shared<Mesh>(std::string(entry.name), std::string(entry.data));
        else if (entry.typeName == TextureAsset::kTypeName)
            entry.asset = std::make_shared<TextureAsset>(std::string(entry.name), std::string(entry.data));
        else
            entry.asset = std::make_shared<Asset>(std::string(entry.name), std::string(entry.typeName),
                                                  std::string(entry.data));
    }
    return entry.asset.get();
}

// Finds main assets only; a sub-asset is reached through its main asset.
Ref<Asset> Bundle::LoadAsset(std::string_view name) {
    auto it = index_.find(name);
    if (it == index_.end()) return {};
    return Materialise(it->second);
}

std::vector<Ref<Asset>> Bundle::LoadAssetWithSubAssets(std::string_view name) {
    std::vector<Ref<Asset>> assets;
    auto it = index_.find(name);
    if (it == index_.end()) return assets;
    const uint32_t main = it->second;
    assets.reserve(1 + entries_[main].subAssets.size());
    assets.emplace_back(Materialise(main));
    for (uint32_t sub : entries_[main].subAssets) assets.emplace_back(Materialise(sub));
    return assets;
}

std::vector<Ref<Asset>> Bundle::LoadAllAssets() {
    std::vector<Ref<Asset>> assets;
    // Exact: each entry is either a main asset or listed under just one, so each appears once in
    // the result.
    assets.reserve(entries_.size());
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        // Skipped here because its main asset brings it along. If entries 0 and 1 are main and 2
        // belongs to 0, the result is 0, 2, 1.
        if (entries_[i].parent != kNoParent) continue;
        assets.emplace_back(Materialise(i));
        for (uint32_t sub : entries_[i].subAssets) assets.emplace_back(Materialise(sub));
    }
    return assets;
}

// Matches by address, not by name alone: a sub-asset or another bundle's asset may share the name
// of a main asset here. The object must still be alive, as its name is read first.
bool Bundle::UnloadAsset(const Asset* asset) {
    if (asset == nullptr) return false;
    Entry* entry = nullptr;
    // A main asset by its name; a sub-asset by a walk.
    if (auto named = index_.find(asset->Name());
        named != index_.end() && entries_[named->second].asset.get() == asset)
        entry = &entries_[named->second];
    for (size_t i = 0; entry == nullptr && i < entries_.size(); ++i)
        if (entries_[i].asset.get() == asset) entry = &entries_[i];
    if (entry == nullptr) return false;
    // Destroyed while the entry still holds it, then released. The entry itself stays, so
    // Materialise can build a new asset from the same bytes.
    entry->asset->DestroyAsset();
    entry->asset.reset();
    return true;
}

size_t Bundle::LoadedAssetCount() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [](const Entry& entry) { return entry.asset != nullptr; }));
}

// Destroyed or parked, the assets leave their entries here. A parked asset no longer belongs to a
// bundle, so UnloadAsset cannot find it afterwards.
void Bundle::Unload(bool unloadAllLoadedObjects) {
    Registry& registry = Loaded();
    auto it = std::find_if(registry.loaded.begin(), registry.loaded.end(),
                           [this](const std::unique_ptr<Bundle>& b) { return b.get() == this; });
    // Only listed bundles are reachable: every Ref to an unloaded one reads empty.
    if (it == registry.loaded.end()) return;
    // Ownership moves to a local first: erasing the list's pointer while it still owned the bundle
    // would free this object in the middle of its own method.
    std::unique_ptr<Bundle> self = std::move(*it);
    registry.loaded.erase(it);

    for (Entry& entry : entries_) {
        if (!entry.asset) continue;
        if (unloadAllLoadedObjects)
            entry.asset->DestroyAsset();
        else
            registry.detached.push_back(std::move(entry.asset));
    }
    // The index and the entries go before the bytes, since their names and data are views into
    // them.
    index_.clear();
    entries_.clear();
    bytes_.clear();
    bytes_.shrink_to_fit();
    MarkDestroyed();
    // self frees this bundle on return.
}

// A snapshot in load order: later loads and unloads do not change the returned list, though its
// Refs to unloaded bundles read empty.
std::vector<Ref<Bundle>> Bundle::AllLoadedBundles() {
    std::vector<Ref<Bundle>> bundles;
    for (const auto& bundle : Loaded().loaded) bundles.emplace_back(bundle.get());
    return bundles;
}

void Bundle::UnloadAll(bool unloadAllLoadedObjects) {
    // Unload edits the list, so walk a copy.
    for (const Ref<Bundle>& bundle : AllLoadedBundles())
        if (bundle) bundle->Unload(unloadAllLoadedObjects);
}

}  // namespace engine
