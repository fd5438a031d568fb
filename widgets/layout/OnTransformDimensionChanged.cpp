#include "widgets/layout/OnTransformDimensionChanged.h"

namespace QV::UIFramework {

void OnTransformDimensionChanged::OnRectTransformDimensionsChange() {
    if (rectTransform == nullptr) rectTransform = engine::RectTransform::Of(GetNode());
    if (rectTransform == nullptr) return;
    // Copies: a listener may replace the fields.
    if (auto sized = OnSizeChanged) sized(rectTransform->SizeDelta());
    if (auto rect = OnSizeChangedRect) rect(GetNode());
}

}  // namespace QV::UIFramework
