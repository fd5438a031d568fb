/*
 * Numbers a trial map's check points and passes a released point's number to its callback. The
 * holder reaches the points through its node list, so InitCheckPoints has to run after that list
 * is filled; until then a point reports 0.
 */
#include "map/export/TrialMapHolder.h"

#include <utility>

#include "engine/core/Node.h"
#include "engine/core/Transform.h"

namespace QV::Components::TrialMap {

void TrialCheckPoint::OnPointerUp(engine::PointerEventData& /*eventData*/) {
    if (clickCallback) clickCallback(index_);
}

namespace {

// Null covers both an empty reference and a node without the component. Callers skip it without
// closing the gap: if the second of three is missing, the others are still 1 and 3.
TrialCheckPoint* CheckPointOf(const engine::Ref<engine::Node>& node) {
    return node.Get() ? node->GetComponent<TrialCheckPoint>() : nullptr;
}

}  // namespace

void TrialMapHolder::InitCheckPoints(engine::Camera* /*cam*/) {
    for (size_t i = 0; i < checkPoints.size(); ++i)
        if (TrialCheckPoint* point = CheckPointOf(checkPoints[i])) point->SetIndex(static_cast<int>(i) + 1);
}

engine::Node* TrialMapHolder::GetGameObjectOnPos(int pos) const {
    // The negative test comes first, since -1 cast to size_t would be a huge number.
    if (pos < 0 || static_cast<size_t>(pos) >= checkPoints.size()) return nullptr;
    return checkPoints[static_cast<size_t>(pos)].Get();
}

// Each point gets its own copy, which replaces the callback it had.
void TrialMapHolder::AddClickCallback(std::function<void(int)> click) {
    for (const auto& node : checkPoints)
        if (TrialCheckPoint* point = CheckPointOf(node)) point->clickCallback = click;
}

glm::vec3 TrialMapHolder::GetPosition(int index) const {
    // Number 1 is array position 0, and number 0 becomes -1, which is rejected as outside.
    engine::Node* node = GetGameObjectOnPos(index - 1);
    return node ? node->GetTransform().Position() : glm::vec3(0.0f);
}

}  // namespace QV::Components::TrialMap
