#pragma once
// Shows one of its colours on the first present of its targets (package text, label, image), polled once
// per frame: scripts write `index` and the colour changes on the next frame.

#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "widgets/aid/detail/AidPoll.h"

namespace engine {
class Image;
class RichText;
class Text;
}  // namespace engine

namespace QV::NR {

class ColorSwitchAid : public detail::PolledAid<ColorSwitchAid, engine::Component> {
  public:
    engine::Ref<engine::RichText> textMesh;
    engine::Ref<engine::Text> text;
    engine::Ref<engine::Image> image;
    int index = 0;  // the wanted colour; clamped and written back once shown
    std::vector<glm::vec4> colors;
    int useIndex = -1;  // the colour shown

    // Once per frame; inline, so nothing changed costs three reads and no call.
    void Poll() {
        if (!colors.empty() && index != useIndex) Show();
    }

  private:
    void Show();
};

QV_DESCRIBE(ColorSwitchAid, textMesh, text, image, index, colors, useIndex)

}  // namespace QV::NR
