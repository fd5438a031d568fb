#include "ui/page/PageRoot.h"

#include <glm/vec2.hpp>

#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace QV::NR {

PageRoot* PageRoot::Instance() {
    if (PageRoot* found = engine::World::Current().FindFirst<PageRoot>()) return found;
    engine::Node* node = engine::RectTransform::CreateNode(std::string(kObjectName));
    return node->AddComponent<PageRoot>();  // OnCreate runs inside
}

void PageRoot::OnCreate() {
    GetNode()->SetSurvivesSceneLoads(true);
    root = engine::RectTransform::Of(GetNode());
    if (root == nullptr) return;
    // Anchored to nothing, the size delta is the size.
    root->SetAnchorMin(glm::vec2(0.5f));
    root->SetAnchorMax(glm::vec2(0.5f));
    root->SetSizeDelta(
        glm::vec2(static_cast<float>(engine::Screen::Width()), static_cast<float>(engine::Screen::Height())));
}

}  // namespace QV::NR
