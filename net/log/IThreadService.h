#pragma once

namespace QV::Log {

// A service run by the core thread "EngQVCoreThread" on every pass.
class IThreadService {
  public:
    virtual ~IThreadService() = default;
    // Core thread only. True while work is pending: the thread then runs again after 2 ms instead of
    // waiting for the wake signal.
    virtual bool UpdateService() = 0;
};

}  // namespace QV::Log
