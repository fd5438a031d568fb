#pragma once
// The facade's camera manager; its camera stacks come with the battle presentation.

#include <string_view>

#include "frame/facade/ManagerCallCapture.h"

namespace QV {

class CameraManager : public ManagerStub<CameraManager> {
  public:
    static constexpr std::string_view kName = "CameraManager";
};

}  // namespace QV
