#pragma once
// The facade's preloader (the name is the system's own); its lists and pools come with the resource loader.

#include <string_view>

#include "frame/facade/ManagerCallCapture.h"

namespace QV {

class ResourcePrealoder : public ManagerStub<ResourcePrealoder> {
public:
    static constexpr std::string_view kName = "ResourcePrealoder";
};

}  // namespace QV
