#pragma once
// The facade's display table (display id to asset path); the table comes with the object helpers.

#include <string_view>

#include "frame/facade/ManagerCallCapture.h"

namespace QV {

class ConfigAssetManager : public ManagerStub<ConfigAssetManager> {
public:
    static constexpr std::string_view kName = "ConfigAssetManager";
};

}  // namespace QV
