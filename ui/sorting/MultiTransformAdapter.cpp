/*
 * Fetches its own rectangle on creation and later copies a chosen preset's placement into it, so
 * AdaptTo does nothing before OnCreate has run.
 */
#include "ui/sorting/MultiTransformAdapter.h"

#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"

void MultiTransformAdapter::OnCreate() {
    m_RectT = engine::RectTransform::Of(GetNode());
}

void MultiTransformAdapter::AdaptTo(int index, bool /*isWorld*/) {
    if (index < 0 || static_cast<size_t>(index) >= m_Positions.size() || m_RectT == nullptr) return;
    const engine::RectTransform* preset =
        engine::RectTransform::Of(m_Positions[static_cast<size_t>(index)].Get());
    if (preset == nullptr) return;
    m_RectT->SetAnchorMax(preset->AnchorMax());
    m_RectT->SetAnchorMin(preset->AnchorMin());
    m_RectT->SetPivot(preset->Pivot());
    // This offset is relative to the anchors and pivot, so it fits only together with the preset's
    // own.
    m_RectT->SetAnchoredPosition(preset->AnchoredPosition());
}
