#pragma once
// The build settings: a data asset of the built-in resources named "game_configs".

#include <optional>
#include <string>
#include <string_view>

#include "frame/app/SocketDomains.h"

namespace QV {

class GameConfigs {
  public:
    // Where the asset lives in the project; the built-in resource is read by kResourceName.
    static constexpr std::string_view GameConfigsPath = "Assets/Resources/game_configs.asset";
    static constexpr std::string_view kResourceName = "game_configs";

    bool enableHotUpdate = false;
    bool enableRelease = false;  // false: full client log and the on-screen log viewer
    bool enableBattleLog = false;
    std::string gameChannel;
    SocketDomains domains;

    void SetUrls(const SocketDomains& newConfig) { domains = newConfig; }

    // The asset of the built-in resources (data asset type "GameConfigs"); empty, logged, when it is missing
    // or does not fit.
    static std::optional<GameConfigs> Load();
};

}  // namespace QV
