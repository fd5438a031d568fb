#pragma once
// One entry of a content catalog as the build side describes it: a location with every key that answers to
// it. Catalog writers take lists of these; an entry's position in its list is its location index.

#include <memory>
#include <string>
#include <vector>

#include "engine/addressables/ResourceKey.h"
#include "engine/addressables/ResourceLocation.h"

namespace engine {

struct CatalogEntry {
    std::string internalId;
    std::string providerId;
    std::vector<ResourceKey> keys;          // the first one is the primary key
    std::vector<ResourceKey> dependencies;  // keys of the entries to load first; may be empty
    std::shared_ptr<const LocationData> data;
    const Type* resourceType = nullptr;
};

}  // namespace engine
