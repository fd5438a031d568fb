#pragma once
// Shortens long numbers to thousands, millions and billions ("56789" -> "56K"), truncated: as a filter the
// page runs on texts set into its node, and by itself on its node's texts, polled each frame.

#include <array>
#include <string>
#include <string_view>

#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "ui/page/TextFilter.h"

namespace engine {
class RichText;
class Text;
}  // namespace engine

namespace QV::NR {

class TextFilterCountFormat : public TextFilter {
  public:
    static constexpr std::array<std::string_view, 3> Unit = {"K", "M", "B"};

    int length = 4;                     // texts of up to this many characters stay as they are
    engine::Ref<engine::Text> text;     // found when it starts
    engine::Ref<engine::RichText> tmp;  // found when it starts

    // Texts under four or over twelve characters come back unchanged: twelve is the most "B" can take.
    static std::string Format(std::string_view s);
    std::string Filter(const std::string& input) override;

    void OnStart() override;
    void OnUpdate() override;
};

QV_DESCRIBE(TextFilterCountFormat, length)

}  // namespace QV::NR
