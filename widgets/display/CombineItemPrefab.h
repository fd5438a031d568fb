#pragma once
// An item icon composed of three layers of object templates made through the resource preloader: the item
// (one icon at a time), its effects and its additions (any slots at once). The composer owns what it made
// until it gives it back to the preloader. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
}

namespace QV::NR {

enum class ItemCombineType { Item = 0, Effect = 1, Addition = 2 };

struct CombineSubInternal {
    std::vector<std::string> Paths;
    std::vector<engine::Ref<engine::Object>> Objs;  // parallel to Paths; its length is the layer's size
    engine::Ref<engine::Node> Parent;               // the composer's own object when unset
};
QV_DESCRIBE(CombineSubInternal, Paths, Objs, Parent)

class CombineItemPrefab : public engine::Component {
  public:
    using Action = std::function<void()>;

    std::string m_CurItemPath;
    engine::Ref<engine::Node> m_CurItemObj;
    std::vector<engine::Ref<engine::Node>> m_Effects, m_Additions;  // one slot per layer entry
    Action m_destroyCallback;
    CombineSubInternal Item, Effect, Addition;

    // Item: SetItem(subType); Effect, Addition: that slot, reused when filled; null outside the layer.
    engine::Node* SetObj(ItemCombineType type, int subType);
    engine::Node* SetItem(int type);
    // Item: the current icon; Effect, Addition: the listed slots, or every slot when the list is empty.
    void DestroyObj(ItemCombineType type, const std::vector<int>& subTypes);
    void SetOnDestroyCallback(Action action) { m_destroyCallback = std::move(action); }
    // The callback once, then every layer back to the preloader.
    void Destroy();

    void OnCreate() override;
    void OnDestroy() override { Destroy(); }

  private:
    engine::Node* ParentOf(const CombineSubInternal& layer) const;
    engine::Node* Create(const std::string& path, const CombineSubInternal& layer) const;
    std::vector<engine::Ref<engine::Node>>* SlotsOf(ItemCombineType type);
    const CombineSubInternal* LayerOf(ItemCombineType type) const;
};
QV_DESCRIBE(CombineItemPrefab, Item, Effect, Addition)

}  // namespace QV::NR
