// qvcatalog TREE OUTDIR: packs each folder of a content tree into OUTDIR/<folder>.bundle and writes the
// binary catalog OUTDIR/customCatalog.bytes over them; qvcatalog json TREE OUTDIR writes the JSON catalog
// OUTDIR/catalog.json instead (tools/qvcatalog/JsonCatalog.h). qvcatalog dump FILE: prints a catalog, one key
// with its locations per line group. See "Content catalog" in docs/formats.md. Exit 0 on success, 1 when a
// file cannot be written or read, 2 on bad input.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "assets/addressables/AddressablesManager.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "engine/addressables/CatalogEntry.h"
#include "engine/addressables/RuntimeProperties.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/BundleWriter.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "tools/qvcatalog/JsonCatalog.h"

namespace fs = std::filesystem;

namespace {

// Covers output that cannot be made as well as a catalog that dump cannot open or decode. An
// unreadable file in the content tree counts as bad input instead.
constexpr int kExitFileFailed = 1;
constexpr int kExitBadInput = 2;
constexpr std::string_view kCatalogName = "customCatalog.bytes";
constexpr std::string_view kBundleProvider = "NRAssetBundleProvider";
constexpr std::string_view kAssetProvider = "NRBundledAssetProvider";
constexpr std::string_view kSceneProvider = "engine.SceneProvider";
// The braces are stored in the catalog as they stand and replaced on reading: with
// persistentDataPath set to "/data", ui.bundle gets the internal id
// "/data/assetbundles/ui.bundle". CheckName refuses braces in tree names but is not applied to
// this prefix.
constexpr std::string_view kBundleIdPrefix = "{persistentDataPath}/assetbundles/";

// The type a catalog location of that stored type has.
const engine::Type* LocationType(std::string_view storedType) {
    if (storedType == "text") return engine::EngineTypes::TextAsset();
    if (storedType == "template") return engine::EngineTypes::Template();
    if (storedType == "scene") return engine::EngineTypes::SceneInstance();
    // A stored type without a case of its own ends here, so an image such as icons/Sword.PNG is
    // catalogued as a plain Asset. A new stored type needs a line above if clients are to ask for
    // it by a more exact type.
    return engine::EngineTypes::Asset();
}

// The client's asset path rule, so that the client finds every key by the file's path in any letter case.
std::string AssetKey(const std::string& treePath) {
    // "ui/title.txt" becomes "assets/ui/title.txt", while "Assets/artsres/x.bytes" becomes
    // "assets/artsres/x.bytes" with no second prefix. Because letter case is folded, two different
    // files can give one key, which Pack checks for.
    return QV::AddressablesManager::GetAssetPath(treePath);
}

// A name in braces in an internal id is a run-time property, expanded when the catalog is read: a file or
// folder so named would never be found.
std::optional<std::string> CheckName(const std::string& treePath) {
    // Pack calls this with the folder name alone first and then with each "folder/file" path, so
    // the message quotes the shortest path that shows the problem.
    if (treePath.find_first_of("{}") == std::string::npos) return std::nullopt;
    return "'" + treePath + "': a file or folder name may not hold \"{\" or \"}\" (the catalog reader " +
           "expands braces as run-time properties, so the asset would never be found)";
}

// Hands the code back so that a caller can report and leave in one return statement.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "qvcatalog: %s\n", message.c_str());
    return code;
}

// Compares whole path elements, not characters: "/a/tree2" is not inside "/a/tree", since "tree2"
// differs from "tree". A path equal to the folder counts as inside. Both paths must already be
// absolute and resolved, or a ".." or a link could hide the relation.
bool IsInside(const fs::path& path, const fs::path& folder) {
    auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

// One future bundle: the name is that of a top folder of the tree, and the bundle file is called
// after it.
struct Folder {
    std::string name;
    std::vector<fs::path> files;  // relative to the folder, sorted
};

// The folders of the tree with their files; an error message for anything else found.
std::optional<std::string> ListTree(const fs::path& tree, std::vector<Folder>& folders) {
    std::error_code ec;
    std::vector<fs::path> tops;
    // The error_code forms of the constructor and increment do not throw on a listing error. An
    // error ends the loop, so ec has to be looked at afterwards to tell a complete listing from a
    // broken one.
    for (fs::directory_iterator it(tree, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        tops.push_back(it->path());
    if (ec) return "cannot list '" + tree.string() + "': " + ec.message();
    // Directory iteration has no specified order. Sorting here and for the files below keeps the
    // order of bundles and catalog entries the same from run to run.
    std::sort(tops.begin(), tops.end());
    for (const fs::path& top : tops) {
        std::error_code statError;
        if (!fs::is_directory(top, statError))
            return "'" + top.filename().string() + "' is not inside a folder: only folders make bundles";
        Folder folder{top.filename().string(), {}};
        fs::recursive_directory_iterator walk(top, ec);
        for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
            const fs::directory_entry& entry = *walk;
            // The status calls give false on an error, so an entry whose status cannot be read
            // passes this test and is then refused as not a regular file.
            if (entry.is_directory(statError)) continue;
            // Relative to the top folder, so tree/ui/icons/Sword.PNG is kept as icons/Sword.PNG;
            // Pack puts the folder name back in front where it needs the path in the tree.
            const fs::path relative = entry.path().lexically_relative(top);
            if (!entry.is_regular_file(statError))
                return "'" + folder.name + "/" + relative.generic_string() + "' is not a regular file";
            folder.files.push_back(relative);
        }
        if (ec) return "cannot list '" + top.string() + "': " + ec.message();
        std::sort(folder.files.begin(), folder.files.end());
        // A folder without files is dropped and gets neither a bundle nor a catalog entry.
        if (!folder.files.empty()) folders.push_back(std::move(folder));
    }
    return std::nullopt;
}

// Works in two halves: first all input is checked and read into memory, then the output folder,
// the bundles and the catalog are written. Errors from the first half leave the disk untouched, so
// keep new input checks above create_directories.
int Pack(const fs::path& treeArg, const fs::path& outArg, bool json = false) {
    std::error_code ec;
    if (!fs::is_directory(treeArg, ec))
        return Fail(kExitBadInput, "'" + treeArg.string() + "' is not a folder");
    const fs::path tree = fs::canonical(treeArg, ec);
    if (ec) return Fail(kExitBadInput, "cannot resolve '" + treeArg.string() + "': " + ec.message());
    // The output folder may not exist yet, which canonical would reject; weakly_canonical resolves
    // the part that exists and keeps the rest. Tree and output are then in a comparable form for
    // IsInside.
    const fs::path out = fs::weakly_canonical(fs::absolute(outArg, ec), ec);
    if (ec) return Fail(kExitBadInput, "bad output folder '" + outArg.string() + "'");
    // Writing into the tree would pack the output next time.
    if (IsInside(out, tree)) return Fail(kExitBadInput, "the output folder must not be inside the tree");

    std::vector<Folder> folders;
    if (std::optional<std::string> error = ListTree(tree, folders)) return Fail(kExitBadInput, *error);

    std::vector<engine::CatalogEntry> entries;
    std::vector<std::pair<std::string, engine::BundleWriter>> bundles;
    std::map<std::string, std::string> keys;  // key -> the file it came from
    size_t assetCount = 0;
    // All names are checked before the first file is read, so a bad name in the last folder is
    // reported without loading the folders before it.
    for (const Folder& folder : folders) {
        if (std::optional<std::string> error = CheckName(folder.name)) return Fail(kExitBadInput, *error);
        for (const fs::path& relative : folder.files)
            if (std::optional<std::string> error = CheckName(folder.name + "/" + relative.generic_string()))
                return Fail(kExitBadInput, *error);
    }
    for (const Folder& folder : folders) {
        const std::string bundleName = folder.name + ".bundle";
        engine::BundleWriter writer(bundleName);
        // The bundle is catalogued under its own file name as key and has no dependencies. The
        // asset entries below name that same key as their dependency, which is how a reader gets
        // from an asset to the bundle holding it.
        entries.push_back({std::string(kBundleIdPrefix) + bundleName,
                           std::string(kBundleProvider),
                           {bundleName},
                           {},
                           nullptr,
                           engine::EngineTypes::AssetBundleResource()});
        for (const fs::path& relative : folder.files) {
            // The generic form has forward slashes on every platform, so bundle asset names and
            // catalog keys do not depend on where the tool runs.
            const std::string name = relative.generic_string();
            const std::string treePath = folder.name + "/" + name;
            std::optional<std::string> bytes = engine::ReadFile(tree / folder.name / relative);
            if (!bytes) return Fail(kExitBadInput, "cannot read '" + treePath + "'");
            // The type is chosen from the file name alone, not from the content. It is stored in
            // the bundle and also decides the provider and the location type in the catalog, so
            // the two agree.
            const std::string_view storedType = engine::AssetTypeForFileName(relative.filename().string());
            writer.AddAsset(name, std::string(storedType), std::move(*bytes));
            // The map gets a copy of the key because the duplicate message and the catalog entry
            // still need it. A.txt and a.txt in one folder both give ".../a.txt": the second is
            // refused, and the message names both files.
            std::string key = AssetKey(treePath);
            if (auto [it, added] = keys.emplace(key, treePath); !added)
                return Fail(kExitBadInput,
                            "'" + treePath + "' and '" + it->second + "' both make the key '" + key + "'");
            // The internal id is the name inside the bundle with its letter case kept, while the
            // key is the folded path: "icons/Sword.PNG" is reached by "assets/ui/icons/sword.png".
            // The id must equal the name given to AddAsset.
            entries.push_back({name,
                               std::string(storedType == "scene" ? kSceneProvider : kAssetProvider),
                               {std::move(key)},
                               {bundleName},
                               nullptr,
                               LocationType(storedType)});
            ++assetCount;
        }
        bundles.emplace_back(bundleName, std::move(writer));
    }

    // The binary catalog is built in memory before any output is made, so entries it cannot hold
    // end the run with exit code 2 and no files. In JSON mode this writer stays empty and
    // WriteJsonCatalog does the work at the end.
    QV::Asset::BinaryWriter catalog;
    try {
        if (!json) QV::Asset::CustomCatalogSerializer::CustomSerializeToStream(entries, catalog);
    } catch (const std::exception& e) {
        return Fail(kExitBadInput, e.what());
    }
    // The result of the creation is not tested itself; what counts is whether a folder is there
    // afterwards. That accepts an existing folder and refuses a path taken by a file.
    fs::create_directories(out, ec);
    if (!fs::is_directory(out, ec))
        return Fail(kExitFileFailed, "cannot make the folder '" + out.string() + "'");
    // Bundles go first and the catalog last. If a bundle cannot be written, the run stops before
    // touching the catalog, though bundles already written stay in place.
    for (const auto& [name, writer] : bundles)
        if (!writer.WriteToFile(out / name))
            return Fail(kExitFileFailed, "cannot write '" + (out / name).string() + "'");
    const fs::path catalogFile = out / (json ? qvcatalog::kJsonCatalogName : kCatalogName);
    if (json) {
        if (std::string error; !qvcatalog::WriteJsonCatalog(entries, catalogFile, error))
            return Fail(kExitFileFailed, "cannot write the catalog: " + error);
    } else if (!engine::WriteFileAtomic(catalogFile, catalog.Bytes())) {
        return Fail(kExitFileFailed, "cannot write the catalog");
    }
    std::printf("qvcatalog: %zu bundles, %zu assets -> %s\n", bundles.size(), assetCount,
                catalogFile.string().c_str());
    return 0;
}

// The kind is part of the text so that keys that read alike stay apart: the string 5 prints as "5"
// in quotes and the integer as Int32 5. Dump uses the result for sorting too.
std::string KeyText(const engine::ResourceKey& key) {
    using Kind = engine::ResourceKey::Kind;
    switch (key.GetKind()) {
        case Kind::String:
            return "\"" + key.ToString() + "\"";
        case Kind::UInt16:
            return "UInt16 " + key.ToString();
        case Kind::UInt32:
            return "UInt32 " + key.ToString();
        case Kind::Int32:
            return "Int32 " + key.ToString();
        case Kind::Hash128:
            return "Hash128 " + key.ToString();
        case Kind::Custom:
            return "object " + key.ToString();
        case Kind::Empty:
            break;
    }
    return "(empty)";
}

int Dump(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail(kExitFileFailed, "cannot read '" + file.string() + "'");
    std::string bytes;
    std::string reason;
    if (!QV::Asset::CustomCatalogSerializer::ReadCatalogBytes(in, bytes, &reason))
        return Fail(kExitFileFailed, "cannot read '" + file.string() + "': " + reason);
    // Internal ids are printed as stored.
    engine::RuntimeProperties::SetPropertyValue("persistentDataPath", "{persistentDataPath}");
    // Each property is given its own placeholder as value, so expansion puts back the text it
    // replaced. This has to come before the catalog is deserialized, because the ids are expanded
    // during reading.
    engine::RuntimeProperties::SetPropertyValue("streamingAssetsPath", "{streamingAssetsPath}");
    QV::Asset::BinaryReader reader(bytes);
    std::string error;
    const auto map = QV::Asset::CustomCatalogSerializer::CustomDeserializeStream(reader, &error);
    if (!map) return Fail(kExitFileFailed, error);

    std::vector<std::pair<std::string, engine::ResourceKey>> keys;
    for (const engine::ResourceKey& key : map->Keys()) keys.emplace_back(KeyText(key), key);
    // Sorted by the printed text, so string keys come first because of their quote mark, and
    // numbers sort as text: "Int32 10" comes before "Int32 9".
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::printf("%zu keys\n", keys.size());
    for (const auto& [text, key] : keys) {
        std::printf("%s\n", text.c_str());
        const auto locations = map->Find(key);  // held: the loop runs over what it points at
        for (const engine::LocationPtr& location : *locations) {
            std::string line = "  " + location->InternalId() + "  provider " + location->ProviderId() +
                               "  type " + location->ResourceType()->FullName() + "  primary key \"" +
                               location->PrimaryKey() + "\"";
            // The dependency key is available on compact locations alone, hence the cast. A
            // location of another class, or one without dependencies, is printed without the
            // "depends on" part.
            if (const auto* compact =
                    dynamic_cast<const QV::Asset::CustomCatalogSerializer::CompactLocation*>(location.get());
                compact != nullptr && compact->HasDependencies())
                line += "  depends on " + KeyText(compact->DependencyKey());
            std::printf("%s\n", line.c_str());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetConsoleEnabled(false);  // reasons are printed by the tool itself
    // The command word is tested before the two-argument packing form, so a tree folder called
    // "dump" has to be given as "./dump". With three arguments, anything but "json" first gives
    // the usage message.
    if (argc == 3 && std::string_view(argv[1]) == "dump") return Dump(argv[2]);
    if (argc == 4 && std::string_view(argv[1]) == "json") return Pack(argv[2], argv[3], true);
    if (argc == 3) return Pack(argv[1], argv[2]);
    return Fail(kExitBadInput,
                "usage: qvcatalog TREE OUTDIR | qvcatalog json TREE OUTDIR | qvcatalog dump FILE");
}
