/*
 * Collects assets in memory and serialises them into one container: a header, a table of entries,
 * the string bytes, then the asset data. Build walks the sorted assets twice, first to write the
 * entries and work out data offsets, then to append the data itself. AddAsset has to come before
 * AddSubAsset or SetTypeName for the same asset. Build changes no member, so it can be repeated,
 * with more assets added in between.
 */
#include "engine/content/BundleWriter.h"

#include <cctype>

#include <cstdint>
#include <limits>
#include <unordered_map>

#include "engine/content/AtomicFile.h"
#include "engine/content/detail/BundleFormat.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

using namespace engine::detail;

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

// The string table: each distinct text stored once, in first-use order, so the output stays deterministic.
class StringTable {
  public:
    // False once the table would outgrow its 32-bit offsets.
    bool Add(std::string_view text, uint32_t* offset, uint32_t* length) {
        // The length is stored in 32 bits as well as the offset, so the text is measured before
        // the lookup; the cast of its size below relies on this.
        if (text.size() > kMaxU32) return false;
        auto it = offsets_.find(std::string(text));
        if (it == offsets_.end()) {
            // Tested before either member changes, so a refused text leaves the table as it was. A
            // new text starts at the current size: after "ab" and "cde" the next one gets offset
            // 5, while a second "ab" gets offset 0 again.
            if (bytes_.size() + text.size() > kMaxU32) return false;
            it = offsets_.emplace(std::string(text), static_cast<uint32_t>(bytes_.size())).first;
            bytes_.append(text);
        }
        *offset = it->second;
        *length = static_cast<uint32_t>(text.size());
        return true;
    }
    const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
    std::unordered_map<std::string, uint32_t> offsets_;
};

}  // namespace

BundleWriter::BundleWriter(std::string bundleName) : bundleName_(std::move(bundleName)) {}

bool BundleWriter::AddAsset(std::string name, std::string typeName, std::string bytes) {
    if (name.empty() || typeName.empty()) {
        Log::Error("BundleWriter: an asset needs a name and a type (asset '" + name + "')");
        return false;
    }
    if (assets_.contains(name)) {
        Log::Error("BundleWriter: asset '" + name + "' is added twice");
        return false;
    }
    assets_.emplace(std::move(name), MainAsset{std::move(typeName), std::move(bytes), {}});
    return true;
}

bool BundleWriter::AddSubAsset(std::string_view assetName, std::string name, std::string typeName,
                               std::string bytes) {
    auto it = assets_.find(assetName);
    if (it == assets_.end()) {
        Log::Error("BundleWriter: sub-asset '" + name + "' names an unknown asset '" +
                   std::string(assetName) + "'");
        return false;
    }
    if (name.empty() || typeName.empty()) {
        Log::Error("BundleWriter: a sub-asset of '" + it->first + "' needs a name and a type");
        return false;
    }
    // Only this asset's own list is searched, so two assets may each have a sub-asset of the same
    // name. The vector keeps the order of adding, which Build writes out.
    for (const Item& sub : it->second.subAssets) {
        if (sub.name == name) {
            Log::Error("BundleWriter: sub-asset '" + name + "' of '" + it->first + "' is added twice");
            return false;
        }
    }
    it->second.subAssets.push_back(Item{std::move(name), std::move(typeName), std::move(bytes)});
    return true;
}

bool BundleWriter::Contains(std::string_view assetName) const {
    return assets_.find(assetName) != assets_.end();
}

bool BundleWriter::SetTypeName(std::string_view assetName, std::string typeName) {
    auto it = assets_.find(assetName);
    // One message covers both refusals. Without the empty check, this call could undo the rule
    // that AddAsset enforces.
    if (it == assets_.end() || typeName.empty()) {
        Log::Error("BundleWriter: cannot set type '" + typeName + "' of asset '" + std::string(assetName) +
                   "'");
        return false;
    }
    it->second.typeName = std::move(typeName);
    return true;
}

std::optional<std::string> BundleWriter::Build() const {
    if (bundleName_.empty()) {
        Log::Error("BundleWriter: the bundle has no name");
        return std::nullopt;
    }
    auto tooLarge = [this]() -> std::optional<std::string> {
        Log::Error("BundleWriter: bundle '" + bundleName_ + "' exceeds the container's limits");
        return std::nullopt;
    };

    StringTable strings;
    uint32_t nameOffset = 0;
    uint32_t nameLength = 0;
    // The bundle name goes in first, so its offset is 0.
    if (!strings.Add(bundleName_, &nameOffset, &nameLength)) return tooLarge();

    std::string table;
    uint64_t dataSize = 0;
    uint64_t entryCount = 0;
    // Appends one table record, whose data offset counts from the start of the data section, then
    // advances dataSize past the asset. Assets of 10, 4 and 7 bytes get offsets 0, 10 and 14, and
    // dataSize ends at 21.
    auto addEntry = [&](std::string_view name, std::string_view typeName, std::string_view bytes,
                        uint32_t parent) {
        uint32_t entryNameOffset = 0, entryNameLength = 0, typeOffset = 0, typeLength = 0;
        if (entryCount >= kNoParent) return false;  // kNoParent is never a valid index
        if (!strings.Add(name, &entryNameOffset, &entryNameLength)) return false;
        if (!strings.Add(typeName, &typeOffset, &typeLength)) return false;
        AppendU32(table, entryNameOffset);
        AppendU32(table, entryNameLength);
        AppendU32(table, typeOffset);
        AppendU32(table, typeLength);
        AppendU64(table, dataSize);
        AppendU64(table, bytes.size());
        AppendU32(table, parent);
        dataSize += bytes.size();
        ++entryCount;
        return true;
    };
    for (const auto& [name, asset] : assets_) {
        // Taken before addEntry raises the count, so it is the index of the main asset itself. An
        // asset with two sub-assets at index 0 puts them at 1 and 2, both with parent 0, and the
        // next main asset at 3.
        const auto mainIndex = static_cast<uint32_t>(entryCount);
        if (!addEntry(name, asset.typeName, asset.bytes, kNoParent)) return tooLarge();
        for (const Item& sub : asset.subAssets)
            if (!addEntry(sub.name, sub.typeName, sub.bytes, mainIndex)) return tooLarge();
    }

    std::string out;
    out.reserve(kBundleHeaderSize + table.size() + strings.Bytes().size() + dataSize);
    out.append(kBundleMagic);
    AppendU32(out, kBundleVersion);
    AppendU32(out, static_cast<uint32_t>(entryCount));
    AppendU32(out, nameOffset);
    AppendU32(out, nameLength);
    AppendU32(out, static_cast<uint32_t>(strings.Bytes().size()));
    AppendU64(out, dataSize);
    out.append(table);
    out.append(strings.Bytes());
    // This has to visit the assets exactly as the loop above did. The offsets are already written,
    // so skipping or reordering an item here would make the later entries point at the wrong
    // bytes.
    for (const auto& [name, asset] : assets_) {
        out.append(asset.bytes);
        for (const Item& sub : asset.subAssets) out.append(sub.bytes);
    }
    return out;
}

bool BundleWriter::WriteToFile(const std::filesystem::path& path) const {
    const std::optional<std::string> bytes = Build();
    // When Build gives nothing the write is not started, so a file already at path stays
    // untouched.
    return bytes && WriteFileAtomic(path, *bytes);
}

namespace {
struct TypeRule {
    std::string_view suffix;
    std::string_view typeName;
};
// The first match wins, so a longer suffix must stand before a shorter one it ends with:
// "a.scene.json" also ends in ".json". Suffixes are written in lower case because the name is
// lowered before the comparison.
constexpr TypeRule kTypeRules[] = {
    {".template.json", "template"},
    {".scene.json", "scene"},
    {".json", "data"},
    {".bytes", "text"},
    {".txt", "text"},
};
}  // namespace

std::string_view AssetTypeForFileName(std::string_view fileName) {
    std::string lower(fileName);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const TypeRule& rule : kTypeRules)
        if (lower.ends_with(rule.suffix)) return rule.typeName;
    return "bytes";
}

}  // namespace engine
