/*
 * Builds the scene in which the recycling views are tested: a scroll area, its content, a cell
 * template without a parent and the view component. The constructor leaves Init and ShowList to
 * the test, which can set the view's fields first; Frame then advances the player so that the view
 * can do its work.
 */
#pragma once
// A vertical scroll area of a chosen size with a content and a cell template, and a view on it, for the
// recycling views' tests. The content hangs from the view's top edge.

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/scroll/UICircularScrollView.h"

namespace QV::UIFramework::testing_support {

template <typename View = UICircularScrollView>
struct ScrollViewWorld {
    explicit ScrollViewWorld(glm::vec2 viewSize = {200, 250}, glm::vec2 cellSize = {200, 50}) {
        viewNode = engine::RectTransform::CreateNode("view");
        engine::RectTransform::Of(viewNode)->SetSizeDelta(viewSize);
        contentNode = engine::RectTransform::CreateNode("content", viewNode);
        engine::RectTransform* content = engine::RectTransform::Of(contentNode);
        // Anchors and pivot at the top left make position (0, 0) the start of the list; y grows as
        // the view scrolls down, x falls as it scrolls right.
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({0, 1});
        content->SetPivot({0, 1});
        content->SetSizeDelta(viewSize);
        scroll = viewNode->AddComponent<engine::ScrollRect>();
        scroll->content = contentNode;
        // Without limits, the area does not pull back content that a test puts beyond an end, such
        // as at y = -150.
        scroll->movementType = engine::ScrollRect::MovementType::Unrestricted;
        cell = engine::RectTransform::CreateNode("cell");
        engine::RectTransform::Of(cell)->SetSizeDelta(cellSize);
        view = viewNode->AddComponent<View>();
        view->m_CellGameObject = cell;
    }
    // Records every callback as "what index".
    void Record() {
        // The lambdas keep this world's address, so it must stay in place while the view can call
        // back.
        view->m_RefreshItemCallBack = [this](engine::Node* o, int i) {
            calls.push_back("refresh " + o->Name() + " " + std::to_string(i));
        };
        view->m_RemoveItemCallBack = [this](engine::Node*, int i) {
            calls.push_back("remove " + std::to_string(i));
        };
    }
    engine::RectTransform* Content() const { return engine::RectTransform::Of(contentNode); }
    // Needs a cell that currently holds an object.
    glm::vec2 CellPos(int i) const {
        return glm::vec2(
            view->CellInfos()[static_cast<size_t>(i)]->obj.Get()->GetTransform().LocalPosition());
    }
    void Frame(double dt = 0.02) { player.RunFrame(dt); }

    engine::Player player;
    engine::Node* viewNode = nullptr;
    engine::Node* contentNode = nullptr;
    engine::Node* cell = nullptr;
    engine::ScrollRect* scroll = nullptr;
    View* view = nullptr;
    std::vector<std::string> calls;
};

}  // namespace QV::UIFramework::testing_support
