/*
 * Applies the shared count format to texts longer than the limit, either handed in through Filter
 * or read from the node's own texts by the poll.
 */
#include "widgets/aid/TextFilterCountFormat.h"

#include "engine/core/Node.h"
#include "widgets/aid/detail/TextUnits.h"

namespace QV::NR {

std::string TextFilterCountFormat::Format(std::string_view s) {
    return detail::CountFormat(s);
}

std::string TextFilterCountFormat::Filter(const std::string& input) {
    // A negative length counts as 0; cast to size_t unclamped, it would become a huge limit.
    if (detail::Utf16Length(input) > static_cast<size_t>(std::max(length, 0))) return Format(input);
    return input;
}

void TextFilterCountFormat::OnStart() {
    text = GetNode()->GetComponent<engine::Text>();
    tmp = GetNode()->GetComponent<engine::RichText>();
    // Comes last: it runs the first poll at once, and that poll needs both texts found.
    PolledAid::OnStart();
}

void TextFilterCountFormat::FormatCurrent(const std::string& current) {
    const size_t units = detail::Utf16Length(current);
    // Past twelve units Format gives the text back: nothing to write, each frame.
    if (units <= static_cast<size_t>(std::max(length, 0)) || units < 4 || units > 12) return;
    const std::string formatted = Format(current);
    if (engine::Text* label = text.Get()) label->SetText(formatted);
    if (engine::RichText* rich = tmp.Get()) rich->SetText(formatted);
}

}  // namespace QV::NR
