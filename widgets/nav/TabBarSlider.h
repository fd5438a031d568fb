#pragma once
// A highlight that slides and stretches from one tab to another: its animation writes inter1 (the leading
// edge) and inter2 (the trailing edge) from 0 to 1, and each frame the edges follow them. Main thread only.

#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class RectTransform;
}

namespace QV::NR {

class TabBarSlider : public engine::Component {
  public:
    // x, y: a tab's local centre; z, w: its width and height.
    glm::vec4 target{0.0f}, origin{0.0f};
    bool running = false;
    // Left and right edge x in the parent's space: at the start, at the target and now.
    glm::vec2 originLR{0.0f}, targetLR{0.0f}, edgeLR{0.0f};
    float length = 0.0f;  // the highlight's own width when it was created
    float inter1 = 0.0f, inter2 = 0.0f;
    std::string animName;
    engine::RectTransform* rectTransform = nullptr;  // its own

    void Move(glm::vec4 tab);

    void OnCreate() override;
    void OnUpdate() override;
};
QV_DESCRIBE(TabBarSlider, animName)

}  // namespace QV::NR
