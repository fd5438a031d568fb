#pragma once
// Shows one of two views and recolours texts after a toggle's state, polled each frame. Main thread only.

#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
class RichText;
class Toggle;
}  // namespace engine

namespace QV::NR {

struct ColorText {
    engine::Ref<engine::RichText> text;
    glm::vec4 trueColor{1.0f}, falseColor{1.0f};
};
QV_DESCRIBE(ColorText, text, trueColor, falseColor)

class ToggleChange : public engine::Component {
  public:
    engine::Ref<engine::Toggle> toggle;
    engine::Ref<engine::Node> trueView, falseView;
    std::vector<ColorText> colorTexts;
    bool value = false;  // the state last shown

    void OnEnable() override;
    void OnUpdate() override;

  private:
    void Show(bool state);
};
QV_DESCRIBE(ToggleChange, toggle, trueView, falseView, colorTexts)

}  // namespace QV::NR
