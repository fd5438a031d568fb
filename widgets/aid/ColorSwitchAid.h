#pragma once
// Shows one of its colours on the first present of its targets (package text, label, image), polled each
// frame: scripts write `index` and the colour changes on the next frame.

#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Image;
class RichText;
class Text;
}  // namespace engine

namespace QV::NR {

class ColorSwitchAid : public engine::Component {
  public:
    engine::Ref<engine::RichText> textMesh;
    engine::Ref<engine::Text> text;
    engine::Ref<engine::Image> image;
    int index = 0;  // the wanted colour; clamped and written back once shown
    std::vector<glm::vec4> colors;
    int useIndex = -1;  // the colour shown

    void OnUpdate() override;
};

QV_DESCRIBE(ColorSwitchAid, index, colors, useIndex)

}  // namespace QV::NR
