#pragma once

namespace QVFramework {

// An object that ReferencePool can hand out again: Clear() returns it to its empty state.
class IReference {
  public:
    virtual ~IReference() = default;
    virtual void Clear() = 0;
};

}  // namespace QVFramework
