#pragma once
// Stand-in for the component at the root of a loaded scene, which the world map fills in. Only what the
// client helpers use.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace QV {

class SceneProxy : public engine::Component {
  public:
    std::string sceneName;  // the scene's file name without extension
};
QV_DESCRIBE(SceneProxy, sceneName)

}  // namespace QV
