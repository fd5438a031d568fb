#pragma once
// Tells a listener the width of a 3D text's line whenever its character count changes, so a background can
// follow. Outside any namespace, as scripts name it. The stand-in lays glyphs out at half the font size
// each, so the width is count × size / 2. Main thread only.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/RichText.h"

class TextBgFitter : public engine::Component {
  public:
    engine::Ref<engine::RichWorldText> tmp;
    int length = -1;  // the character count last seen
    std::function<void(float)> onValueChanged;

    void AddOnValueChanged(std::function<void(float)> callback) { onValueChanged = std::move(callback); }
    // Measures and reports when the count differs from the one last seen; run each frame.
    void Check();
    void OnUpdate() override { Check(); }
};
QV_DESCRIBE(TextBgFitter, tmp)
