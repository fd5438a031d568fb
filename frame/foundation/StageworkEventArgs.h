#pragma once

#include "frame/foundation/IReference.h"

namespace QVFramework {

// Base of pooled event arguments: acquired and released through ReferencePool.
class StageworkEventArgs : public IReference {
  public:
    void Clear() override = 0;

  protected:
    StageworkEventArgs() = default;
};

}  // namespace QVFramework
