/*
 * Loads named files from the package's resources folder and keeps one cached asset per kind and
 * name. Each loader checks the name, gets the cache for the current package, answers from the
 * kind's map if it can, and otherwise reads the file and adds the result. Failures are logged,
 * give null and are not cached, so the next call tries the file again. The maps own the assets
 * until UnloadAll or a change of package drops them. The cache has no lock, so calls must not
 * overlap.
 */
#include "engine/content/Resources.h"

#include <filesystem>
#include <map>
#include <memory>

#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/Template.h"
#include "engine/core/AsyncQueue.h"
#include "engine/render/Material.h"

namespace engine {

namespace {

struct Cache {
    // Empty until the first load with a package configured.
    std::string root;  // the resources folder the entries came from
    // Each kind has its own map, so a text and a material may share a name. The std::less<> lets a
    // string_view be looked up without building a string.
    std::map<std::string, std::shared_ptr<Asset>, std::less<>> data;
    std::map<std::string, std::shared_ptr<Asset>, std::less<>> texts;
    std::map<std::string, std::shared_ptr<Template>, std::less<>> templates;
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials;
};

Cache& State() {
    static Cache* cache = new Cache();
    return *cache;
}

// Calls DestroyAsset on every asset while the maps still own them all, and only then lets them go.
// The root stays, so later loads fill the cache again from the same folder.
void Drop(Cache& cache) {
    for (auto& [name, asset] : cache.data) asset->DestroyAsset();
    for (auto& [name, asset] : cache.texts) asset->DestroyAsset();
    for (auto& [name, asset] : cache.templates) asset->DestroyAsset();
    for (auto& [name, asset] : cache.materials) asset->DestroyAsset();
    cache.materials.clear();
    cache.data.clear();
    cache.texts.clear();
    cache.templates.clear();
}

// The cache of the current package: a package configured anew drops what came from the old one. Null (logged)
// before a package is configured.
Cache* CurrentCache() {
    Cache& cache = State();
    const std::string package = Application::DataPath();
    // The entries stay when no package is configured; they serve again if the same package comes
    // back.
    if (package.empty()) {
        Log::Warning("Resources: no application package is configured");
        return nullptr;
    }
    const std::string root = package + "/resources";
    // Compared as text, so another spelling of the same folder counts as a new package. On first
    // use the root is empty and Drop has nothing to do.
    if (cache.root != root) {
        Drop(cache);
        cache.root = root;
    }
    return &cache;
}

// The name must have passed CheckName: joining an absolute path would discard the root. The
// extension is appended, not substituted, so "levels/v1.2" with ".txt" becomes "levels/v1.2.txt".
std::filesystem::path FileOf(const Cache& cache, std::string_view name, std::string_view extension) {
    std::string file(name);
    file += extension;
    return std::filesystem::path(cache.root) / file;
}

void Missing(std::string_view kind, std::string_view name) {
    Log::Warning("Resources: no " + std::string(kind) + " named '" + std::string(name) + "'");
}

bool CheckName(std::string_view name) {
    if (Resources::IsValidName(name)) return true;
    Log::Warning("Resources: refused resource name '" + std::string(name) + "'");
    return false;
}

}  // namespace

bool Resources::IsValidName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    // A backslash separates folders on Windows, and a NUL would end the path early in system
    // calls.
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    // Checks the steps between slashes. In "a/../b" the first step "a" passes, the next starts at
    // 2 and is "..", which is refused. Whole steps are compared, so "a..b" is a valid name.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view step = name.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") return false;
        start = end + 1;
    }
    return true;
}

Ref<Asset> Resources::LoadDataAsset(std::string_view name, std::string_view typeName) {
    // A refused name stops here, before the package is looked at, so it can neither drop the cache
    // nor reach the disk.
    Cache* current = CheckName(name) ? CurrentCache() : nullptr;
    if (current == nullptr) return nullptr;
    Cache& cache = *current;
    auto it = cache.data.find(name);
    if (it == cache.data.end()) {
        const auto text = ReadFile(FileOf(cache, name, ".asset.json"));
        if (!text) {
            Missing("data asset", name);
            return nullptr;
        }
        rapidjson::Document document;
        std::string error;
        if (!json::Parse(*text, document, &error)) {
            Log::Warning("Resources: data asset '" + std::string(name) + "' is not valid JSON: " + error);
            return nullptr;
        }
        const json::Value* type = json::Find(document, "type");
        if (type == nullptr || !type->IsString()) {
            Log::Warning("Resources: data asset '" + std::string(name) + "' has no \"type\"");
            return nullptr;
        }
        // The asset receives its fields as JSON text. A file without "fields" gives "{}", so the
        // text is an object either way.
        std::string fields = "{}";
        if (const json::Value* f = json::Find(document, "fields")) {
            if (!f->IsObject()) {
                Log::Warning("Resources: data asset '" + std::string(name) +
                             "' has \"fields\" that are no object");
                return nullptr;
            }
            fields = json::Stringify(*f);
        }
        // The type recorded is the file's, not the one asked for; the two are compared below.
        auto asset = std::make_shared<Asset>(
            std::string(name), std::string(type->GetString(), type->GetStringLength()), std::move(fields));
        it = cache.data.emplace(std::string(name), std::move(asset)).first;
    }
    // Checked on every call, cached or not, since callers may ask for different types. An asset of
    // another type stays cached, so a later call with the right type needs no file read.
    if (it->second->TypeName() != typeName) {
        Log::Warning("Resources: data asset '" + std::string(name) + "' is a " + it->second->TypeName() +
                     ", not a " + std::string(typeName));
        return nullptr;
    }
    return it->second.get();
}

Ref<Asset> Resources::LoadText(std::string_view name) {
    Cache* current = CheckName(name) ? CurrentCache() : nullptr;
    if (current == nullptr) return nullptr;
    Cache& cache = *current;
    if (const auto it = cache.texts.find(name); it != cache.texts.end()) return it->second.get();
    // The ".txt" file wins when both exist; ".bytes" is tried only if the first gave nothing.
    auto text = ReadFile(FileOf(cache, name, ".txt"));
    if (!text) text = ReadFile(FileOf(cache, name, ".bytes"));
    if (!text) {
        Missing("text asset", name);
        return nullptr;
    }
    auto asset = std::make_shared<Asset>(std::string(name), "text", std::move(*text));
    // Taken before the move below, after which `asset` is null.
    Ref<Asset> ref(asset.get());
    cache.texts.emplace(std::string(name), std::move(asset));
    return ref;
}

Ref<Material> Resources::LoadMaterial(std::string_view name) {
    Cache* current = CheckName(name) ? CurrentCache() : nullptr;
    if (current == nullptr) return nullptr;
    Cache& cache = *current;
    if (const auto it = cache.materials.find(name); it != cache.materials.end()) return it->second.get();
    // Not const, because line breaks at its end are removed in place: "Lit\r\n" becomes "Lit".
    // Spaces are kept and would be part of the shader's name.
    auto shader = ReadFile(FileOf(cache, name, ".material"));
    if (!shader) {
        Missing("material", name);
        return nullptr;
    }
    // The file holds the shader's name, as a stored material's bytes do.
    while (!shader->empty() && (shader->back() == '\n' || shader->back() == '\r')) shader->pop_back();
    auto material = std::make_shared<Material>(std::string(name), std::move(*shader));
    Ref<Material> ref(material.get());
    cache.materials.emplace(std::string(name), std::move(material));
    return ref;
}

std::shared_ptr<ResourceRequest> Resources::LoadTemplateAsync(std::string_view name) {
    auto request = std::make_shared<ResourceRequest>();
    // The name is copied, since the caller's view may be gone when the queue runs this. Holding
    // the request keeps it alive even if the caller drops it. Name and package are checked only at
    // that time.
    AsyncQueue::Post([request, name = std::string(name)] {
        request->asset = LoadTemplate(name);
        // Set last, so whoever sees it finds the asset in place. It is set after a failure too,
        // where a null asset is the only sign.
        request->isDone = true;
    });
    return request;
}

Ref<Template> Resources::LoadTemplate(std::string_view name) {
    Cache* current = CheckName(name) ? CurrentCache() : nullptr;
    if (current == nullptr) return nullptr;
    Cache& cache = *current;
    if (const auto it = cache.templates.find(name); it != cache.templates.end()) return it->second.get();
    const auto text = ReadFile(FileOf(cache, name, ".template.json"));
    if (!text) {
        Missing("template", name);
        return nullptr;
    }
    std::string error;
    // A file that cannot be parsed leaves the reason in `error` and adds nothing to the cache.
    std::shared_ptr<Template> loaded = Template::Parse(*text, std::string(name), &error);
    if (!loaded) {
        Log::Error("Resources: cannot load template '" + std::string(name) + "': " + error);
        return nullptr;
    }
    Ref<Template> ref(loaded.get());
    cache.templates.emplace(std::string(name), std::move(loaded));
    return ref;
}

void Resources::UnloadAll() {
    // Uses the cache directly, not CurrentCache, so it also works, without a warning, when no
    // package is configured.
    Drop(State());
}

}  // namespace engine
