#pragma once
// The facade's network manager; its channels come with the script channel.

#include <string_view>

#include "frame/facade/ManagerCallCapture.h"

namespace QV {

class WNetManager : public ManagerStub<WNetManager> {
public:
    static constexpr std::string_view kName = "WNetManager";
};

}  // namespace QV
