#pragma once
// A completed scene load or unload waiting for the scene manager's late step; pooled.

#include <functional>
#include <memory>
#include <string>

#include "assets/assetstools/SceneItem.h"
#include "engine/addressables/OperationHandle.h"
#include "frame/foundation/IReference.h"

namespace QV::AssetsTools {

class AsyncSceneOpHandle : public QVFramework::IReference {
  public:
    void Clear() override {
        CacheSceneItem.reset();
        HandleFunction = nullptr;
        AssetPath.clear();
        AsyncHandle = {};
    }

    std::string AssetPath;
    engine::OperationHandle AsyncHandle;  // empty for a single-mode unload
    std::shared_ptr<SceneItem> CacheSceneItem;
    std::function<void(AsyncSceneOpHandle*)> HandleFunction;
};

}  // namespace QV::AssetsTools
