#pragma once
// The facade's asset manager; its loads and caches come with the resource loader.

#include <string_view>

#include "frame/facade/ManagerCallCapture.h"

namespace QV {

class ResourceManager : public ManagerStub<ResourceManager> {
public:
    static constexpr std::string_view kName = "ResourceManager";
};

}  // namespace QV
