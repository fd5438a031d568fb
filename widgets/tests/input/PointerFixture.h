#pragma once
// An overlay canvas (a screen point is the same point of the canvas) with an event system the tests hand
// pointer samples to, and graphics placed on it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventSystem.h"

namespace QV::test {

class PointerFixture : public testing::Test {
  protected:
    PointerFixture() {
        engine::Log::SetConsoleEnabled(false);
        engine::Input::Reset();
        canvas = engine::RectTransform::CreateNode("canvas");
        canvas->AddComponent<engine::Canvas>();
        canvas->AddComponent<engine::GraphicRaycaster>();
    }
    ~PointerFixture() override {
        engine::Input::Reset();
        engine::Log::SetConsoleEnabled(true);
    }

    // A graphic over [centre - size / 2, centre + size / 2]; later ones are in front.
    engine::Node* MakeGraphic(const char* name, engine::Node* parent = nullptr, glm::vec2 centre = {50, 50},
                              glm::vec2 size = {100, 100}) {
        engine::Node* node = engine::RectTransform::CreateNode(name, parent != nullptr ? parent : canvas);
        engine::RectTransform::Of(node)->SetAnchoredPosition(centre);
        engine::RectTransform::Of(node)->SetSizeDelta(size);
        node->AddComponent<engine::Graphic>();
        return node;
    }
    void Press(glm::vec2 at) { system->ProcessPointer({at, true, false}); }
    void MoveTo(glm::vec2 at) { system->ProcessPointer({at, false, false}); }
    void Release(glm::vec2 at) { system->ProcessPointer({at, false, true}); }
    // A press at `from`, moves in `steps` equal steps to `to`, and the release there.
    void DragAlong(glm::vec2 from, glm::vec2 to, int steps) {
        Press(from);
        for (int i = 1; i <= steps; ++i) MoveTo(from + (to - from) * (static_cast<float>(i) / steps));
        Release(to);
    }
    // A pointer event at a point, as the event system would fill it for a press there.
    engine::PointerEventData EventAt(glm::vec2 at) {
        engine::PointerEventData data(system);
        data.position = at;
        data.pressPosition = at;
        std::vector<engine::RaycastResult> hits;
        system->RaycastAll(data, hits);
        if (!hits.empty()) data.pointerCurrentRaycast = data.pointerPressRaycast = hits.front();
        return data;
    }

    engine::Player player;
    engine::Node* canvas = nullptr;
    engine::EventSystem* system = engine::Node::Create("EventSystem")->AddComponent<engine::EventSystem>();
};

}  // namespace QV::test
