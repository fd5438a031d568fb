#include "widgets/aid/TextAdaptiveAid.h"

#include <cmath>

#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "frame/log/QVLog.h"
#include "widgets/aid/detail/TextUnits.h"

namespace QV::NR {

void TextAdaptiveAid::OnCreate() {
    tmp = GetNode()->GetComponent<engine::RichText>();
    AdaptWidth();
}

void TextAdaptiveAid::TextChanged(const std::string& current) {
    seen_ = current;
    const int length = static_cast<int>(detail::Utf16Length(current));
    if (length == len) return;
    len = length;
    AdaptWidth();
    LimitLines();
}

void TextAdaptiveAid::AdaptWidth() {
    engine::RichText* t = tmp.Get();
    if (adaptType != Type::WidthFit || t == nullptr || !fitInRange || len < minCharCount) return;
    const double n = len > maxCharCount ? maxCharCount : std::ceil(detail::WidthWeight(t->GetText()));
    engine::RectTransform* rect = engine::RectTransform::Of(t->GetNode());
    if (rect == nullptr) return;
    const glm::vec4 margin = t->Margin();  // left, top, right, bottom
    const float width = margin.x + margin.z + t->FontSize() * static_cast<float>(n);
    // The width through the size delta, so stretched anchors keep their span.
    glm::vec2 size = rect->SizeDelta();
    size.x += width - rect->GetRect().width;
    rect->SetSizeDelta(size);
}

void TextAdaptiveAid::LimitLines() {
    engine::RichText* t = tmp.Get();
    if (adaptType != Type::LineRange || t == nullptr) return;
    if (maxLine < 0) {
        if (!warnedLines_) {
            warnedLines_ = true;
            QVLog::Warning("[TextAdaptiveAid] maxLine is negative");
        }
        return;
    }
    std::string limited = detail::LimitLines(t->GetText(), maxLine, countOfPerLine);
    // The new length is seen next frame, which runs the steps again and leaves the text as it is.
    if (limited != t->GetText()) t->SetText(std::move(limited));
}

}  // namespace QV::NR
