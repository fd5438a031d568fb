#pragma once
// Two small placement aids outside any namespace, as scripts name them: ScaleMatchWH scales its rectangle
// evenly to its parent's width; ScalePosition places it at weighted fractions of its parent's half size.
// Main thread only.

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

class ScaleMatchWH : public engine::Component {
  public:
    // Scale = parent width / own width, written only when off by more than 0.001.
    void UpdateScale();
    void OnStart() override { UpdateScale(); }
    void OnLateStep() override { UpdateScale(); }
};
QV_DESCRIBE_EMPTY(ScaleMatchWH)

class ScalePosition : public engine::Component {
  public:
    bool isActive = false;
    glm::vec2 hvWeight{0.0f};

    void OnUpdate() override;
};
QV_DESCRIBE(ScalePosition, isActive, hvWeight)
