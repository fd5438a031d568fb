/*
 * Writes the given order unchanged to the canvas on its node, found through a cached reference.
 */
#include "ui/sorting/CanvasSortingOrderModifier.h"

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "frame/log/QVLog.h"

namespace QV::UIFramework {

void CanvasSortingOrderModifier::ApplyOrder(int order) {
    // A failed lookup leaves the reference empty, so the next call searches again.
    if (!cachedCanvas) cachedCanvas = GetNode()->GetComponent<engine::Canvas>();
    engine::Canvas* canvas = cachedCanvas.Get();
    if (canvas == nullptr) {
        QVLog::Error("CanvasSortingOrderModifier require Canvas component");
        return;
    }
    canvas->SetSortingOrder(order);
}

}  // namespace QV::UIFramework
