#include "widgets/aid/TextFilterCountFormat.h"

#include "engine/core/Node.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "widgets/aid/detail/TextUnits.h"

namespace QV::NR {

std::string TextFilterCountFormat::Format(std::string_view s) {
    return detail::CountFormat(s);
}

std::string TextFilterCountFormat::Filter(const std::string& input) {
    if (detail::Utf16Length(input) > static_cast<size_t>(std::max(length, 0))) return Format(input);
    return input;
}

void TextFilterCountFormat::OnStart() {
    text = GetNode()->GetComponent<engine::Text>();
    tmp = GetNode()->GetComponent<engine::RichText>();
}

void TextFilterCountFormat::OnUpdate() {
    engine::RichText* rich = tmp.Get();
    engine::Text* label = text.Get();
    const std::string* current = rich != nullptr    ? &rich->GetText()
                                 : label != nullptr ? &label->GetText()
                                                    : nullptr;
    // A text's bytes are at least its units, so a short one is told without counting.
    if (current == nullptr || current->size() <= static_cast<size_t>(std::max(length, 0)) ||
        current->ends_with('K'))
        return;
    const size_t units = detail::Utf16Length(*current);
    // Past twelve units Format gives the text back: nothing to write, each frame.
    if (units <= static_cast<size_t>(std::max(length, 0)) || units < 4 || units > 12) return;
    const std::string formatted = Format(*current);
    if (label != nullptr) label->SetText(formatted);
    if (rich != nullptr) rich->SetText(formatted);
}

}  // namespace QV::NR
