#pragma once
// One scene path tracked by the asset tools' scene manager.

#include <functional>
#include <vector>

#include "engine/addressables/OperationHandle.h"
#include "engine/addressables/SceneInstance.h"
#include "engine/content/Scenes.h"

namespace QV::AssetsTools {

class SceneItem {
  public:
    engine::OperationHandle AsyncLoadOp;      // kept for progress
    std::function<void(float)> ProgressFunc;  // cleared when the load completes
    engine::SceneInstance LoadedScene;        // set when the load succeeds; the unload operates on it
    engine::LoadMode LoadMode = engine::LoadMode::Single;
    bool Loading = false;
    bool UnLoading = false;
    std::vector<std::function<void(bool)>> PendingFuncs;  // callers waiting for the running operation
};

}  // namespace QV::AssetsTools
