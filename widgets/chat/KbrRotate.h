#pragma once
// A spinner: turns its object about the local back axis at a fixed speed of scaled time. Main thread only.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace QV::WChat::Support {

class KbrRotate : public engine::Component {
  public:
    float Speed = 100.0f;  // degrees per second

    void OnUpdate() override;
};
QV_DESCRIBE(KbrRotate, Speed)

}  // namespace QV::WChat::Support
