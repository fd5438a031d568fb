#pragma once

namespace QV {

// An entry of the update list (QVUpdate), called once per pass.
class IUpdate {
  public:
    virtual ~IUpdate() = default;
    virtual void Update() = 0;
};

}  // namespace QV
