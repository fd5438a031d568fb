/*
 * Turns the JSON text of the "game_configs" data asset into a GameConfigs. The text is parsed into
 * described records local to this code, which are then copied field by field into the
 * script-facing classes. A new setting therefore needs a record field, its QV_DESCRIBE entry and a
 * copy in Load.
 */
#include "frame/app/GameConfigs.h"

#include <cstdint>

#include "engine/content/JsonSerializer.h"
#include "engine/content/Resources.h"
#include "engine/core/Describe.h"
#include "engine/core/Log.h"

namespace QV {

namespace {

// The asset's fields as stored. The script-facing classes stay undescribed, so scripts see them as objects
// rather than as plain tables.
struct SocketDomainsRecord {
    std::string wgateDomainName;
    int32_t wgatePortNumber = 0;
    std::string hotUpdateUrl;
    std::string chatServerUrl;
    std::string wpayServerUrl;
    std::string questionUrl;
};
QV_DESCRIBE(SocketDomainsRecord, wgateDomainName, wgatePortNumber, hotUpdateUrl, chatServerUrl, wpayServerUrl,
            questionUrl)

struct GameConfigsRecord {
    bool enableHotUpdate = false;
    bool enableRelease = false;
    bool enableBattleLog = false;
    std::string gameChannel;
    SocketDomainsRecord domains;
};
QV_DESCRIBE(GameConfigsRecord, enableHotUpdate, enableRelease, enableBattleLog, gameChannel, domains)

}  // namespace

std::optional<GameConfigs> GameConfigs::Load() {
    const engine::Ref<engine::Asset> asset = engine::Resources::LoadDataAsset(kResourceName, "GameConfigs");
    if (!asset) {
        engine::Log::Error(
            "[GameConfigs] the build settings \"game_configs\" are missing from the resources");
        return std::nullopt;
    }
    GameConfigsRecord record;
    std::string error;
    // A refused text returns before anything is copied, so the caller gets no half-filled
    // settings; AppMain then runs on a default GameConfigs, whose false enableRelease turns the
    // full log on.
    if (!engine::JsonSerializer::FromJson(asset->Text(), record, &error)) {
        engine::Log::Error("[GameConfigs] the build settings \"game_configs\" do not fit: " + error);
        return std::nullopt;
    }
    GameConfigs configs;
    configs.enableHotUpdate = record.enableHotUpdate;
    configs.enableRelease = record.enableRelease;
    configs.enableBattleLog = record.enableBattleLog;
    configs.gameChannel = record.gameChannel;
    const SocketDomainsRecord& d = record.domains;
    // Arguments go by position: the order must match SocketDomains' constructor, as two swapped
    // URLs would still compile.
    configs.domains = SocketDomains(d.wgateDomainName, d.wgatePortNumber, d.hotUpdateUrl, d.chatServerUrl,
                                    d.wpayServerUrl, d.questionUrl);
    return configs;
}

}  // namespace QV
