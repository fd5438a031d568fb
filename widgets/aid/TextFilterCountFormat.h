#pragma once
// Shortens long numbers to thousands, millions and billions ("56789" -> "56K"), truncated: as a filter the
// page runs on texts set into its node, and by itself on its node's texts, polled each frame.

#include <array>
#include <string>
#include <string_view>

#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "ui/page/TextFilter.h"
#include "widgets/aid/detail/AidPoll.h"

namespace QV::NR {

class TextFilterCountFormat : public detail::PolledAid<TextFilterCountFormat, TextFilter> {
  public:
    static constexpr std::array<std::string_view, 3> Unit = {"K", "M", "B"};

    int length = 4;                     // texts of up to this many characters stay as they are
    engine::Ref<engine::Text> text;     // found when it starts
    engine::Ref<engine::RichText> tmp;  // found when it starts

    // Texts under four or over twelve characters come back unchanged: twelve is the most "B" can take.
    static std::string Format(std::string_view s);
    std::string Filter(const std::string& input) override;

    void OnStart() override;
    // Once per frame; inline: a text that is short or already formatted costs no call. A text's bytes are
    // at least its units, so a short one is told without counting.
    void Poll() {
        const size_t limit = static_cast<size_t>(length > 0 ? length : 0);
        const std::string* current = CurrentText();
        if (current != nullptr && current->size() > limit && !current->ends_with('K'))
            FormatCurrent(*current);
    }

  private:
    // The package text's when present, else the label's; null without either.
    const std::string* CurrentText() const {
        if (const engine::RichText* rich = tmp.Get()) return &rich->GetText();
        if (const engine::Text* label = text.Get()) return &label->GetText();
        return nullptr;
    }
    void FormatCurrent(const std::string& current);
};

QV_DESCRIBE(TextFilterCountFormat, length)

}  // namespace QV::NR
