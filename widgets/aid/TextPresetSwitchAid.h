#pragma once
// The shape both package-text switch aids share: presets of one kind, the package text of the aid's node
// (found when the aid is created), and `Index`, which shows preset `value` at once. inspectorIndex is the
// template's choice, read by scripts; the aid does not apply it.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/ui/RichText.h"
#include "widgets/aid/detail/PresetIndex.h"

namespace QV::NR {

template <typename Preset, void (engine::RichText::*Apply)(Preset*), const char* kName>
class TextPresetSwitchAid : public engine::Component {
  public:
    int inspectorIndex = 0;
    std::vector<engine::Ref<Preset>> presets;
    engine::Ref<engine::RichText> text;
    int useIndex = -1;

    void OnCreate() override { text = GetNode()->template GetComponent<engine::RichText>(); }
    int Index() const { return useIndex; }
    // The same index again does nothing; others clamp to the presets.
    void SetIndex(int value) {
        const int shown = detail::NextPresetIndex(value, useIndex, presets.size(), warnedEmpty_, kName);
        if (shown < 0) return;
        if (engine::RichText* t = text.Get()) (t->*Apply)(presets[static_cast<size_t>(shown)].Get());
        useIndex = shown;
    }

  private:
    bool warnedEmpty_ = false;
};

}  // namespace QV::NR
