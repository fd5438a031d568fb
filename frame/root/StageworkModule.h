#pragma once

namespace QVFramework {

// A framework module: one per exact type in StageworkEntry's list, updated once per frame on the main thread.
class StageworkModule {
  public:
    virtual ~StageworkModule() = default;
    StageworkModule(const StageworkModule&) = delete;
    StageworkModule& operator=(const StageworkModule&) = delete;

    // Higher priorities update first and shut down last; read when the module joins the list.
    virtual int Priority() const { return 0; }
    // Scaled and real (unscaled) frame time, in seconds.
    virtual void Update(float elapseSeconds, float realElapseSeconds) = 0;
    virtual void Shutdown() = 0;

  protected:
    StageworkModule() = default;
};

}  // namespace QVFramework
