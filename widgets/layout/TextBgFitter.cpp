#include "widgets/layout/TextBgFitter.h"

#include "engine/ui/RichText.h"
#include "widgets/aid/detail/TextUnits.h"

void TextBgFitter::Check() {
    const engine::RichWorldText* text = tmp.Get();
    if (text == nullptr) return;
    const int count = static_cast<int>(QV::NR::detail::Utf16Length(text->GetText()));
    if (count == length) return;
    length = count;
    // From the first character's top-left corner to the last one's top-right corner.
    const float width = static_cast<float>(count) * text->FontSize() * 0.5f;
    if (auto changed = onValueChanged) changed(width);
}
