#pragma once

namespace QVFramework {

// Called by the foundation root after every frame's updates. Main thread only.
class IGameModuleLateUpdater {
  public:
    virtual ~IGameModuleLateUpdater() = default;
    virtual void LateUpdate() = 0;
};

}  // namespace QVFramework
