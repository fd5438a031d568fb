#pragma once
// Cuts an engine slider into segments with a divider object at each boundary, and maps a value so that the
// fill never runs under a divider.

#include <functional>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {
class Node;
class Slider;
}  // namespace engine

namespace QV::NR {

class SliderDivide : public engine::Component {
  public:
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Node> prefab;              // object template of one divider
    std::vector<engine::Ref<engine::Node>> items;  // divider i sits at boundary i + 1
    // 0, the segment ends, then 1 closing the list.
    std::vector<float> itemPercents;
    glm::vec3 sliderStart{0.0f};
    int size = 0;
    float prefabValue = 0.0f;  // a divider's width as a fraction of the slider's
    float sliderWidth = 0.0f;
    float prefabWidth = 0.0f;
    float offsetY = 0.0f;
    // (divider, 1-based boundary index), whenever a divider is placed.
    std::function<void(engine::Node*, int)> bindItemFunction;

    // percent: the segment ends; shorter than size logs an error and cuts equal segments.
    void SetSize(int size, const std::optional<std::vector<float>>& percent = std::nullopt);
    void SetValue(float value);
    void Clear();
    void SetWidth(float width, std::function<void()> callBack,
                  const std::optional<std::vector<float>>& percents);
    void SetItemBindFunction(std::function<void(engine::Node*, int)> callback) {
        bindItemFunction = std::move(callback);
    }
    void Init();

    void OnCreate() override { Init(); }

  private:
    void LoadItems();
    void Place(engine::Node* divider, int boundary);
};
QV_DESCRIBE(SliderDivide, prefab, offsetY)

}  // namespace QV::NR
