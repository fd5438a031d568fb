/*
 * Resizes a background from the measured sizes of two side elements. At start it takes its own
 * size delta as the base and hooks both sides' change listeners; each notification then measures
 * both sides, stores the growth and marks it dirty. The late step writes base plus growth and
 * clears the mark, so several changes in a frame cost one resize.
 */
#include "widgets/layout/BackgroudSizeFitter.h"

#include <algorithm>
#include <utility>

#include "engine/core/Node.h"
#include "frame/log/QVLog.h"

namespace QV::UIFramework {

namespace {
glm::vec2 SizeOf(const engine::Ref<engine::Node>& node) {
    const engine::RectTransform* rect = engine::RectTransform::Of(node.Get());
    return rect != nullptr ? rect->GetRect().Size() : glm::vec2(0.0f);
}
}  // namespace

void BackgroudSizeFitter::OnStart() {
    rectTransform = engine::RectTransform::Of(GetNode());
    if (rectTransform != nullptr) originalSizeDelta = rectTransform->SizeDelta();
    // Both sides are checked before either is hooked, so a missing listener leaves no
    // half-connected fitter.
    for (SizeData* side : {&left, &right}) {
        engine::Node* node = side->rectTransform.Get();
        side->rectChangeListener =
            node != nullptr ? node->GetComponent<OnTransformDimensionChanged>() : nullptr;
        if (!side->rectChangeListener) {
            QVLog::Error("[BackgroudSizeFitter] a side element has no OnTransformDimensionChanged: " +
                         GetNode()->Name());
            return;
        }
    }
    const engine::Ref<BackgroudSizeFitter> self(this);
    for (SizeData* side : {&left, &right}) {
        // Chained behind what the listener already calls, so scripts' listeners keep running.
        OnTransformDimensionChanged* listener = side->rectChangeListener.Get();
        auto previous = std::move(listener->OnSizeChangedRect);
        // The listener can outlive this fitter, so the callback holds a Ref and tests it instead
        // of capturing this.
        listener->OnSizeChangedRect = [previous, self](engine::Node* rect) {
            if (previous) previous(rect);
            if (BackgroudSizeFitter* fitter = self.Get()) fitter->OnSideChanged();
        };
    }
}

void BackgroudSizeFitter::OnSideChanged() {
    sizeChanged = glm::vec2(0.0f);
    sizeDirty = true;
    const glm::vec2 l = SizeOf(left.rectTransform);
    const glm::vec2 r = SizeOf(right.rectTransform);
    // With left 120 wide, right 150 and left.original.x 100, the growth is 2 * (150 - 100) = 100.
    // If both sides are below the reference the value is negative and the background shrinks.
    if (horizontal)
        sizeChanged.x = 2.0f * (std::max(l.x, r.x) - left.original.x);
    else
        sizeChanged.y = 2.0f * (std::max(l.y, r.y) - left.original.y);
}

void BackgroudSizeFitter::OnLateStep() {
    if (!sizeDirty || rectTransform == nullptr) return;
    // Added to the size taken at start, not to the current one, so repeated changes do not pile
    // up.
    rectTransform->SetSizeDelta(originalSizeDelta + sizeChanged);
    sizeDirty = false;
}

}  // namespace QV::UIFramework
