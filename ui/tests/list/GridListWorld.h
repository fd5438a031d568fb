#pragma once
// A one-way scroll area of a chosen size whose content carries a grid layout group, a display template and a
// grid list on it, made the way a template makes one: fields set before the list starts.

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/list/ScrollGridList.h"

namespace QV::UIFramework::testing_support {

struct GridListWorld {
    // configure runs before the list's start; the grid is cell 100 x 50 with spacing 0 x 10 unless it says.
    template <typename Configure>
    GridListWorld(bool horizontal, glm::vec2 viewSize, Configure&& configure) {
        viewNode = engine::RectTransform::CreateNode("view");
        engine::RectTransform::Of(viewNode)->SetSizeDelta(viewSize);
        contentNode = engine::RectTransform::CreateNode("content", viewNode);
        grid = contentNode->AddComponent<engine::GridLayoutGroup>();
        grid->cellSize = {100, 50};
        grid->spacing = {0, 10};
        scroll = viewNode->AddComponent<engine::ScrollRect>();
        scroll->content = contentNode;
        scroll->horizontal = horizontal;
        scroll->vertical = !horizontal;
        scroll->inertia = false;
        scroll->movementType = engine::ScrollRect::MovementType::Unrestricted;
        item = engine::RectTransform::CreateNode("item");
        list = viewNode->AddComponent<ScrollGridList>();
        list->itemObject = item;
        list->loadCountPerFrame = 24;
        configure(*list, *grid);
    }
    GridListWorld(bool horizontal, glm::vec2 viewSize)
        : GridListWorld(horizontal, viewSize, [](ScrollGridList&, engine::GridLayoutGroup&) {}) {}

    void Bind() {
        list->SetItemBindFunction([this](const ScriptValuePtr&, engine::Node* obj, int index) {
            obj->SetName("e" + std::to_string(index));
            bound.push_back(index);
        });
    }
    void AddElements(int n) {
        for (int i = 0; i < n; ++i) list->Add(nullptr);
    }
    engine::RectTransform* Content() const { return engine::RectTransform::Of(contentNode); }
    float Vertical() const { return scroll->VerticalNormalizedPosition(); }
    // Elements holding an object.
    std::vector<int> Held() const {
        std::vector<int> out;
        for (int i = 0; i < list->Count(); ++i)
            if (list->Get(i)->IsHoldingDisplayObject()) out.push_back(i);
        return out;
    }
    void Frame(double dt = 0.02) { player.RunFrame(dt); }

    engine::Player player;
    engine::Node* viewNode = nullptr;
    engine::Node* contentNode = nullptr;
    engine::Node* item = nullptr;
    engine::GridLayoutGroup* grid = nullptr;
    engine::ScrollRect* scroll = nullptr;
    ScrollGridList* list = nullptr;
    std::vector<int> bound;
};

}  // namespace QV::UIFramework::testing_support
