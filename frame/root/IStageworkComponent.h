#pragma once

namespace QVFramework {

// A per-frame component registered on the foundation root, one per type. Main thread only.
class IStageworkComponent {
  public:
    virtual ~IStageworkComponent() = default;
    // Scaled and real (unscaled) frame time, in seconds.
    virtual void Update(float elapseSeconds, float realElapseSeconds) = 0;
    virtual void Shutdown() = 0;
};

}  // namespace QVFramework
