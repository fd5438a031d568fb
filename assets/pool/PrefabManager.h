#pragma once
// Reference-counted, merged loads of object templates for the scripts, by addressable asset reference or by
// path (as given). Prepared templates stay loaded for the life of the process: nothing unloads them.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "frame/foundation/Singleton.h"

namespace engine {
class AssetReference;
}

namespace QV {

class PrefabManager : public QVFramework::Singleton<PrefabManager> {
  public:
    // Gets the template, or null when its load failed.
    using Function = std::function<void(engine::Object* prefab)>;

    struct PrefabItem {
        engine::Ref<engine::Object> prefab;  // null until loaded
        int referenceCount = 0;
        bool loading = false;
        std::vector<Function> pendingFuncs;
    };

    // The first request loads; later ones join the load, or get the template at once once it is loaded.
    // Every function called counts one reference. A null reference: the function gets null at once.
    void PreparePrefab(const std::shared_ptr<engine::AssetReference>& reference, Function function);
    void PreparePrefab(const std::string& path, Function function);
    // Lowers the count; an unknown template is logged. Nothing is unloaded.
    void ReleasePrefab(const std::shared_ptr<engine::AssetReference>& reference);
    void ReleasePrefab(const std::string& path);

    // Null when the template was never prepared.
    const PrefabItem* Find(const std::string& path) const;
    const PrefabItem* Find(const std::shared_ptr<engine::AssetReference>& reference) const;

  private:
    static void Join(PrefabItem& item, Function function);
    static void Complete(PrefabItem& item, engine::Object* prefab);

    // Items are shared with the load's completion, which may come after a map change.
    std::map<std::shared_ptr<engine::AssetReference>, std::shared_ptr<PrefabItem>> prefabReference;
    std::map<std::string, std::shared_ptr<PrefabItem>> prefabPathReference;
};

}  // namespace QV
