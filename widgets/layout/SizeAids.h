#pragma once
// Two sizing aids outside any namespace, as scripts name them: ScrollRectWidthFit rounds its width up to
// whole grid steps of a scroll area's width; StarSizeModify keeps a grid's cells at an aspect ratio from the
// rectangle's height or width. Main thread only.

#include <array>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"

class ScrollRectWidthFit : public engine::Component {
  public:
    engine::Ref<engine::ScrollRect> m_Scroll;
    float m_GridSize = 0.0f;
    engine::RectTransform* m_BG = nullptr;  // the own rectangle; lives with the node
    std::array<glm::vec3, 4> m_Corners{};
    float m_PixelPerUnitMultiplier = 1.0f;

    void OnCreate() override;
    void OnStart() override;
};
QV_DESCRIBE(ScrollRectWidthFit, m_Scroll, m_GridSize)

class StarSizeModify : public engine::Component {
  public:
    enum class ControlType { None = 0, HeightControlWidth = 1, WidthControlHeight = 2 };

    ControlType controlType = ControlType::None;
    glm::vec2 size{1.0f};  // the cell's aspect reference
    engine::Ref<engine::GridLayoutGroup> gridLayout;

    void OnCreate() override;
    void OnEnable() override;
};
QV_DESCRIBE(StarSizeModify, controlType, size)
