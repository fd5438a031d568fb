#pragma once
// A vertical scroll area of a chosen size without movement limits, its content hanging from the top edge, for
// the scroll views' benchmarks.

#include <glm/vec2.hpp>

#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace bench {

struct ScrollArea {
    engine::Node* view = nullptr;
    engine::RectTransform* content = nullptr;
};

inline ScrollArea MakeScrollArea(glm::vec2 size) {
    ScrollArea area;
    area.view = engine::RectTransform::CreateNode("view");
    engine::RectTransform::Of(area.view)->SetSizeDelta(size);
    engine::Node* contentNode = engine::RectTransform::CreateNode("content", area.view);
    area.content = engine::RectTransform::Of(contentNode);
    area.content->SetAnchorMin({0, 1});
    area.content->SetAnchorMax({0, 1});
    area.content->SetPivot({0, 1});
    auto* scroll = area.view->AddComponent<engine::ScrollRect>();
    scroll->content = contentNode;
    scroll->movementType = engine::ScrollRect::MovementType::Unrestricted;
    return area;
}

}  // namespace bench
