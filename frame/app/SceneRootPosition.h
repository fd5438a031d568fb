#pragma once
// Named positions of scene roots, a data asset read by the scene map.

#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Describe.h"

namespace QV::NR {

struct NamePosition {
    std::string name;
    glm::vec3 pos{0.0f};
};
QV_DESCRIBE(NamePosition, name, pos)

struct SceneRootPosition {
    std::vector<NamePosition> NamePositions;
};
QV_DESCRIBE(SceneRootPosition, NamePositions)

}  // namespace QV::NR
