#pragma once
// A scroll area of a chosen size and direction with its content and an item template, and a loop list on
// it made the way a template makes one: fields set before the component's creation step runs.

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/list/LoopScrollView.h"

namespace QV::UIFramework::testing_support {

template <typename View = LoopScrollView>
struct LoopListWorld {
    // configure runs between adding the list and its creation step.
    template <typename Configure>
    LoopListWorld(bool horizontal, glm::vec2 viewSize, glm::vec2 itemSize, Configure&& configure) {
        viewNode = engine::RectTransform::CreateNode("view");
        viewNode->SetActive(false);
        engine::RectTransform::Of(viewNode)->SetSizeDelta(viewSize);
        contentNode = engine::RectTransform::CreateNode("content", viewNode);
        engine::RectTransform::Of(contentNode)->SetSizeDelta(horizontal ? glm::vec2(0, 0) : glm::vec2(0, 0));
        scroll = viewNode->AddComponent<engine::ScrollRect>();
        scroll->content = contentNode;
        scroll->horizontal = horizontal;
        scroll->vertical = !horizontal;
        scroll->movementType = engine::ScrollRect::MovementType::Unrestricted;
        item = engine::RectTransform::CreateNode("item");
        engine::RectTransform::Of(item)->SetSizeDelta(itemSize);
        view = viewNode->AddComponent<View>();
        view->scrollRect = scroll;
        view->itemPrefab = item;
        configure(*view);
        viewNode->SetActive(true);
    }
    LoopListWorld(bool horizontal, glm::vec2 viewSize, glm::vec2 itemSize)
        : LoopListWorld(horizontal, viewSize, itemSize, [](View&) {}) {}

    void RecordRefreshes() {
        view->SetRefreshAction([this](engine::Node* o, const ScriptValuePtr&, int t, int i) {
            refreshes.push_back(o->Name() + ":" + std::to_string(t) + ":" + std::to_string(i));
        });
    }
    engine::RectTransform* Content() const { return engine::RectTransform::Of(contentNode); }
    // Records holding an object, as "index=name".
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        const auto& infos = view->ItemInfos();
        for (size_t i = 0; i < infos.size(); ++i)
            if (const engine::Node* o = infos[i].transform.Get())
                out.push_back(std::to_string(i) + "=" + o->Name());
        return out;
    }
    size_t ContentChildren() const { return contentNode->Children().size(); }
    void Frame(double dt = 0.02) { player.RunFrame(dt); }

    engine::Player player;
    engine::Node* viewNode = nullptr;
    engine::Node* contentNode = nullptr;
    engine::Node* item = nullptr;
    engine::ScrollRect* scroll = nullptr;
    View* view = nullptr;
    std::vector<std::string> refreshes;
};

}  // namespace QV::UIFramework::testing_support
