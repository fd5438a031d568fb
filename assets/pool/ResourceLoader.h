#pragma once
// A text-asset loader over the addressable system; nothing calls it and scripts do not see it.

#include <functional>
#include <string>

#include "engine/core/Object.h"
#include "frame/foundation/Singleton.h"

namespace engine {
class Type;
}

namespace QV {

class ResourceLoader : public QVFramework::Singleton<ResourceLoader> {
  public:
    // False for an empty path. Loads a text asset whatever `type` says; the callback gets it, or null.
    bool LoadAsset(const std::string& path, const engine::Type* type,
                   std::function<void(engine::Object*)> callback);
    // One reference of the asset.
    void Unload(engine::Object* asset);
};

}  // namespace QV
