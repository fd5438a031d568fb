/*
 * Hands the listed nodes to a timeline director under their node names, skipping empty entries,
 * and reparents nodes without keeping their world placement.
 */
#include "widgets/aid/TimelineBindingAid.h"

#include "engine/core/Node.h"
#include "widgets/support/TimeLineUtil.h"

namespace QV::NR {

void TimelineBindingAid::Bind(engine::TimelineDirector* director) {
    for (const auto& object : m_BindlingList)
        if (engine::Node* node = object.Get()) TimeLineUtil::SetAnimationTrack(director, node->Name(), node);
}

void TimelineBindingAid::SetFirstChildToParent(engine::Node* parent) {
    const auto& children = GetNode()->Children();
    // Without a child there is nothing to move.
    if (children.begin() == children.end()) return;
    (*children.begin())->SetParent(parent, false);
}

void TimelineBindingAid::SetTransformToParentFirstPlace(engine::Node* parent) {
    GetNode()->SetParent(parent, false);
    // Must follow SetParent, since the sibling order meant is the new parent's.
    GetNode()->GetTransform().SetAsFirstSibling();
}

}  // namespace QV::NR
