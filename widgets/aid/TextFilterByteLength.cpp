/*
 * Copies the input piece by piece and puts the field's byte count in place of each marker. The
 * count is taken once, before the scan, so all markers get the same number.
 */
#include "widgets/aid/TextFilterByteLength.h"

#include <string_view>

#include "engine/ui/RichText.h"
#include "widgets/aid/detail/TextUnits.h"

namespace QV::NR {

std::string TextFilterByteLength::Filter(const std::string& input) {
    engine::RichInputField* field = text.Get();
    if (field == nullptr) return input;
    static constexpr std::string_view kMarker = "{ByteLength}";
    const std::string count = std::to_string(detail::ByteLength(field->GetText()));
    std::string out;
    size_t at = 0;
    for (size_t found; (found = input.find(kMarker, at)) != std::string::npos; at = found + kMarker.size()) {
        out.append(input, at, found - at);
        out += count;
    }
    // The tail after the last marker, or the whole input when there was none.
    out.append(input, at);
    return out;
}

}  // namespace QV::NR
