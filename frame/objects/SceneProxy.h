#pragma once
// Stand-ins for two classes of the world map: the component at the root of a loaded scene, which that
// subsystem fills in, and a cell of the hex map. Only what the client helpers use.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace QV {

class SceneProxy : public engine::Component {
  public:
    std::string sceneName;  // the scene's file name without extension
};
QV_DESCRIBE(SceneProxy, sceneName)

struct HexCell {
    int index = 0;
};

}  // namespace QV
