#pragma once
// MapGeneraterHelper: relays the editor's gizmo drawing to whoever draws the generator's layer.

#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/tilemap/TileMap.h"

namespace QV::TMapEdit {

class MapGeneraterHelper : public engine::Component {
  public:
    using GizmosHandler = std::function<void(engine::TileMapLayer*)>;
    engine::Ref<engine::TileMapLayer> m_tm;

    void AddDoGizmos(GizmosHandler handler) { doGizmos_.push_back(std::move(handler)); }
    // What the editor calls when it draws the component's gizmos; nothing while m_tm is unset.
    void OnDrawGizmos() {
        engine::TileMapLayer* layer = m_tm.Get();
        if (layer == nullptr) return;
        for (const auto& handler : doGizmos_) handler(layer);
    }

  private:
    std::vector<GizmosHandler> doGizmos_;
};

constexpr auto qvDescribeFields(MapGeneraterHelper*) {
    return std::make_tuple(engine::MakeField("m_tm", &MapGeneraterHelper::m_tm));
}
constexpr const char* qvDescribeName(MapGeneraterHelper*) {
    return "MapGeneraterHelper";
}

}  // namespace QV::TMapEdit
