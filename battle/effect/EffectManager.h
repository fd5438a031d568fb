#pragma once
// The facade's manager of spawned effects; its records come with the battle presentation.

#include <string_view>

#include "frame/facade/ManagerCallCapture.h"

namespace QV {

class EffectManager : public ManagerStub<EffectManager> {
  public:
    static constexpr std::string_view kName = "EffectManager";
};

}  // namespace QV
