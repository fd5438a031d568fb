/*
 * Turns a loaded object into a template or a node copy. Of passes a Template through; for an asset
 * typed "template" it looks up the InstanceId in a cache and parses the text only on a miss. The
 * cache owns the parsed templates, so a raw pointer Of returns from it lasts only while the entry
 * does. Instantiate copies a live node directly and sends the rest through Of.
 */
#include "engine/content/TemplateAssets.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/content/Template.h"
#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"

namespace engine {

namespace {

struct Parsed {
    Ref<Object> asset;  // reads empty once the asset is gone: the entry is then dropped
    std::shared_ptr<Template> parsed;
};

std::unordered_map<int64_t, Parsed>& Cache() {
    static std::unordered_map<int64_t, Parsed> cache;
    return cache;
}

// Drops the entries of assets that are gone, at most as often as the cache doubles.
void DropDead(std::unordered_map<int64_t, Parsed>& cache) {
    static size_t sweepAt = 16;
    if (cache.size() < sweepAt) return;
    std::erase_if(cache, [](const auto& entry) { return !entry.second.asset; });
    // With 10 survivors the next sweep waits for 36 entries; the constant 16 keeps an emptied
    // cache from sweeping on every insert.
    sweepAt = cache.size() * 2 + 16;
}

}  // namespace

Template* TemplateAssets::Of(Object* loaded) {
    if (loaded == nullptr || loaded->IsDestroyed()) return nullptr;
    if (auto* tmpl = dynamic_cast<Template*>(loaded)) return tmpl;
    auto* asset = dynamic_cast<Asset*>(loaded);
    if (asset == nullptr || asset->TypeName() != "template") return nullptr;
    auto& cache = Cache();
    if (auto it = cache.find(asset->InstanceId()); it != cache.end()) {
        if (it->second.asset) return it->second.parsed.get();
        cache.erase(it);
    }
    std::string error;
    std::shared_ptr<Template> parsed = Template::Parse(asset->Text(), asset->Name(), &error);
    // A failure is not cached, so each later call parses the text and logs again.
    if (!parsed) {
        Log::Error("template asset '" + asset->Name() + "' does not parse: " + error);
        return nullptr;
    }
    DropDead(cache);
    // Taken before the move below, which leaves parsed empty.
    Template* result = parsed.get();
    cache[asset->InstanceId()] = Parsed{Ref<Object>(asset), std::move(parsed)};
    return result;
}

Node* TemplateAssets::Instantiate(Object* loaded, Node* parent, bool keepWorld) {
    if (loaded == nullptr || loaded->IsDestroyed()) return nullptr;
    if (auto* node = dynamic_cast<Node*>(loaded)) return engine::Instantiate(*node, parent, keepWorld);
    Template* tmpl = Of(loaded);
    return tmpl != nullptr ? engine::Instantiate(*tmpl, parent, keepWorld) : nullptr;
}

void TemplateAssets::Clear() {
    Cache().clear();
}

}  // namespace engine
