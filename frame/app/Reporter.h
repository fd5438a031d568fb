#pragma once
// Stand-in for the on-screen log viewer of non-release builds: the application root looks it up on the
// object "Reporter" and either starts it or switches it off. It draws nothing here.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace QV {

class Reporter : public engine::Component {
  public:
    void Initialize() { initialized_ = true; }
    bool IsInitialized() const { return initialized_; }

  private:
    bool initialized_ = false;
};

QV_DESCRIBE_EMPTY(Reporter)

}  // namespace QV
