#pragma once
// Reacts to its package text, polled each frame: when the text's length (UTF-16 units) changes, widens the
// text's rectangle to fit a few characters (WidthFit) or breaks the text into a bounded number of lines of
// bounded width (LineRange).

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/RichText.h"
#include "widgets/aid/detail/AidPoll.h"

namespace QV::NR {

class TextAdaptiveAid : public detail::PolledAid<TextAdaptiveAid, engine::Component> {
  public:
    enum class Type { WidthFit = 0, LineRange = 1 };

    Type adaptType = Type::WidthFit;
    bool fitInRange = true;
    int minCharCount = 3;
    int maxCharCount = 6;
    int countOfPerLine = 20;
    int maxLine = 0;                    // 0 empties the text; a negative one is left alone
    engine::Ref<engine::RichText> tmp;  // the package text of the node, taken when the aid is created
    int len = 0;                        // the text length last seen

    void OnCreate() override;
    // Once per frame; inline: an unchanged text costs one comparison and no call.
    void Poll() {
        const engine::RichText* t = tmp.Get();
        if (t != nullptr && t->GetText() != seen_) TextChanged(t->GetText());
    }

  private:
    void TextChanged(const std::string& current);
    void AdaptWidth();
    void LimitLines();

    // The text the length was last taken from: an unchanged text is told by comparing, not by counting.
    std::string seen_;
    bool warnedLines_ = false;
};

QV_DESCRIBE(TextAdaptiveAid, adaptType, fitInRange, minCharCount, maxCharCount, countOfPerLine, maxLine)

}  // namespace QV::NR
