#include "widgets/aid/ColorSwitchAid.h"

#include <algorithm>

#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"

namespace QV::NR {

void ColorSwitchAid::Show() {
    engine::Graphic* targets[] = {textMesh.Get(), text.Get(), image.Get()};
    for (engine::Graphic* target : targets) {
        if (target == nullptr) continue;
        // Only the first present target takes the colour: useIndex is then up to date for the others.
        index = std::clamp(index, 0, static_cast<int>(colors.size()) - 1);
        useIndex = index;
        target->SetColor(colors[static_cast<size_t>(index)]);
        return;
    }
}

}  // namespace QV::NR
