// qvpack FOLDER OUT.bundle: packs every file below FOLDER into one bundle (see "Asset bundles" in
// docs/formats.md). Exit 0 on success, 1 when the bundle cannot be written, 2 on bad input.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "engine/content/AtomicFile.h"
#include "engine/content/BundleWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitBadInput = 2;
// Read as instructions for the bundle and not packed, but only directly below the packed folder.
constexpr std::string_view kManifestName = "qvpack.json";

// Returns the code it was given, so error paths can report and leave in one statement.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "qvpack: %s\n", message.c_str());
    return code;
}

// Walks both paths element by element and is true when the folder's elements run out first or
// together. "/a/pack2/x" is therefore not inside "/a/pack", but "/a/pack" itself is. Expects
// resolved absolute paths.
bool IsInside(const fs::path& path, const fs::path& folder) {
    auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

// Reads a string member; absent gives the fallback, any other kind fails.
bool ReadString(const rapidjson::Value& object, const char* key, std::string fallback, std::string* out) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) {
        *out = std::move(fallback);
        return true;
    }
    // A false return leaves *out as it was; the caller turns it into a message that names the
    // member.
    if (!it->value.IsString()) return false;
    // The length is passed along because a JSON string may hold a zero character, where a plain C
    // string would end.
    out->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

// Stops at the first member that is not in the list and gives its name. This makes a misspelled
// key such as "subAsset" an error instead of a setting silently left out.
bool OnlyKeys(const rapidjson::Value& object, std::initializer_list<std::string_view> keys,
              std::string* unknown) {
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        const std::string_view key(it->name.GetString(), it->name.GetStringLength());
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            *unknown = key;
            return false;
        }
    }
    return true;
}

// Applies the manifest: {"assets": {"<asset name>": {"type": "...", "subAssets": [{"name", "type",
// "text"}]}}}. Returns an error message, or nothing when it applied cleanly.
std::optional<std::string> ApplyManifest(const std::string& text, engine::BundleWriter& writer) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        return "manifest: invalid JSON at offset " + std::to_string(doc.GetErrorOffset()) + ": " +
               rapidjson::GetParseError_En(doc.GetParseError());
    }
    // Read through const values only: their iterators compare without C++20's reversed-operator ambiguity.
    const rapidjson::Value& root = doc;
    // Filled by OnlyKeys just before each message that uses it, so one variable serves all levels
    // of the manifest.
    std::string unknown;
    if (!root.IsObject()) return "manifest: the top level must be an object";
    if (!OnlyKeys(root, {"assets"}, &unknown)) return "manifest: unknown key '" + unknown + "'";
    auto assets = root.FindMember("assets");
    // An empty object is a valid manifest that changes nothing.
    if (assets == root.MemberEnd()) return std::nullopt;
    if (!assets->value.IsObject()) return "manifest: \"assets\" must be an object";

    for (auto it = assets->value.MemberBegin(); it != assets->value.MemberEnd(); ++it) {
        const std::string name(it->name.GetString(), it->name.GetStringLength());
        const std::string where = "manifest: asset '" + name + "'";
        // The manifest can describe files but not add them, so the assets must be in the writer
        // before this function runs. Names are relative to the packed folder with forward slashes,
        // as Pack adds them.
        if (!writer.Contains(name)) return where + " is not a file of the folder";
        const rapidjson::Value& spec = it->value;
        if (!spec.IsObject()) return where + " must be an object";
        if (!OnlyKeys(spec, {"type", "subAssets"}, &unknown))
            return where + ": unknown key '" + unknown + "'";

        auto type = spec.FindMember("type");
        if (type != spec.MemberEnd()) {
            if (!type->value.IsString() || type->value.GetStringLength() == 0)
                return where + ": \"type\" must be a non-empty string";
            // Replaces the type that Pack derived from the file name. Changes are made while the
            // manifest is still being read, so after an error the writer may hold part of them and
            // must not be written.
            writer.SetTypeName(name, std::string(type->value.GetString(), type->value.GetStringLength()));
        }

        auto subs = spec.FindMember("subAssets");
        if (subs == spec.MemberEnd()) continue;
        if (!subs->value.IsArray()) return where + ": \"subAssets\" must be an array";
        for (rapidjson::SizeType i = 0; i < subs->value.Size(); ++i) {
            const rapidjson::Value& sub = subs->value[i];
            // The index counts from 0, so the second entry of the array is reported as "sub-asset
            // 1".
            const std::string subWhere = where + ", sub-asset " + std::to_string(i);
            if (!sub.IsObject()) return subWhere + " must be an object";
            if (!OnlyKeys(sub, {"name", "type", "text"}, &unknown))
                return subWhere + ": unknown key '" + unknown + "'";
            std::string subName, subType, subText;
            // A missing name takes the empty fallback and fails the same test as an empty one,
            // which makes it required. A missing type becomes "text", while an empty type that is
            // written out is refused.
            if (!ReadString(sub, "name", "", &subName) || subName.empty())
                return subWhere + ": \"name\" must be a non-empty string";
            if (!ReadString(sub, "type", "text", &subType) || subType.empty())
                return subWhere + ": \"type\" must be a non-empty string";
            // The text may be missing or empty; both give a sub-asset with empty text.
            if (!ReadString(sub, "text", "", &subText)) return subWhere + ": \"text\" must be a string";
            if (!writer.AddSubAsset(name, subName, std::move(subType), std::move(subText)))
                return subWhere + ": '" + subName + "' cannot be added (a duplicate name?)";
        }
    }
    return std::nullopt;
}

// Checks the paths, lists the files, loads them, applies the manifest and writes the bundle last.
// Bad input therefore returns before the output file is touched.
int Pack(const fs::path& folderArg, const fs::path& outArg) {
    std::error_code ec;
    if (!fs::is_directory(folderArg, ec))
        return Fail(kExitBadInput, "'" + folderArg.string() + "' is not a folder");
    const fs::path folder = fs::canonical(folderArg, ec);
    if (ec) return Fail(kExitBadInput, "cannot resolve '" + folderArg.string() + "': " + ec.message());

    // The bundle usually does not exist yet, so the weak form is needed: it resolves the existing
    // part of the path and keeps the rest. The folder was resolved too, which lets IsInside
    // compare them.
    const fs::path out = fs::weakly_canonical(fs::absolute(outArg, ec), ec);
    if (ec || out.filename().empty()) return Fail(kExitBadInput, "bad output path '" + outArg.string() + "'");
    // Packing into the folder would pack the previous output next time.
    if (IsInside(out, folder))
        return Fail(kExitBadInput, "the output must not be inside the folder it packs");
    // The output folder is not created here. It must exist, and a missing one counts as bad input
    // rather than a failed write.
    if (!fs::is_directory(out.parent_path(), ec))
        return Fail(kExitBadInput, "output folder '" + out.parent_path().string() + "' does not exist");

    std::vector<fs::path> files;
    bool hasManifest = false;
    fs::recursive_directory_iterator walk(folder, ec);
    // A listing error ends the loop without an exception, so ec is tested after it; otherwise a
    // partly read folder would be packed as if complete.
    for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
        const fs::directory_entry& entry = *walk;
        std::error_code statError;
        if (entry.is_directory(statError)) continue;
        const fs::path relative = entry.path().lexically_relative(folder);
        // An entry whose status cannot be read also ends here, as both status calls give false on
        // an error.
        if (!entry.is_regular_file(statError))
            return Fail(kExitBadInput, "'" + relative.generic_string() + "' is not a regular file");
        // The whole relative path is compared, so "sub/qvpack.json" is packed like other files.
        if (relative == fs::path(kManifestName)) {
            hasManifest = true;
            continue;
        }
        files.push_back(relative);
    }
    if (ec) return Fail(kExitBadInput, "cannot list '" + folder.string() + "': " + ec.message());

    // The bundle is named after the output file, extension included: packing to "out/ui.bundle"
    // gives the name "ui.bundle".
    engine::BundleWriter writer(out.filename().string());
    for (const fs::path& relative : files) {
        std::optional<std::string> bytes = engine::ReadFile(folder / relative);
        if (!bytes) return Fail(kExitBadInput, "cannot read '" + relative.generic_string() + "'");
        const std::string name = relative.generic_string();
        writer.AddAsset(name, std::string(engine::AssetTypeForFileName(relative.filename().string())),
                        std::move(*bytes));
    }
    // Runs after the loop that adds the assets, because ApplyManifest refuses names the writer
    // does not contain.
    if (hasManifest) {
        std::optional<std::string> manifest = engine::ReadFile(folder / kManifestName);
        if (!manifest) return Fail(kExitBadInput, "cannot read the manifest");
        if (std::optional<std::string> error = ApplyManifest(*manifest, writer))
            return Fail(kExitBadInput, *error);
    }
    if (!writer.WriteToFile(out)) return Fail(kExitWriteFailed, "cannot write '" + out.string() + "'");
    // Counts packed files; the manifest and the sub-assets it adds are not in the number.
    std::printf("qvpack: %zu assets -> %s\n", files.size(), out.string().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail(kExitBadInput, "usage: qvpack FOLDER OUT.bundle");
    return Pack(argv[1], argv[2]);
}
