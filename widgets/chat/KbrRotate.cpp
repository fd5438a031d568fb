/*
 * Each frame multiplies a small turn onto the current local rotation, so the starting angle is
 * kept; at Speed 100, a 0.02 s frame adds 2 degrees.
 */
#include "widgets/chat/KbrRotate.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace QV::WChat::Support {

void KbrRotate::OnUpdate() {
    engine::Transform& trans = GetTransform();
    const float degrees = Speed * static_cast<float>(engine::Time::DeltaTime());
    trans.SetLocalRotation(trans.LocalRotation() *
                           glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, -1)));
}

}  // namespace QV::WChat::Support
