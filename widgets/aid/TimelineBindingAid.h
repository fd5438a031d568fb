#pragma once
// Binds its objects to a timeline director's tracks by their own names, and moves itself or its first child
// under another parent. The battle presentation's timeline helpers call Bind for a director.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
class TimelineDirector;
}  // namespace engine

namespace QV::NR {

class TimelineBindingAid : public engine::Component {
  public:
    std::vector<engine::Ref<engine::Node>> m_BindlingList;  // spelled so; linked in the template

    // In list order, so of equal names the later object wins.
    void Bind(engine::TimelineDirector* director);
    std::vector<engine::Ref<engine::Node>> GetBindings() const { return m_BindlingList; }
    // Local position, rotation and scale are kept.
    void SetFirstChildToParent(engine::Node* parent);
    void SetTransformToParentFirstPlace(engine::Node* parent);
};

QV_DESCRIBE(TimelineBindingAid, m_BindlingList)

}  // namespace QV::NR
