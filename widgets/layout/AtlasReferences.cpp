#include "widgets/layout/AtlasReferences.h"

#include <string>

#include "engine/core/Node.h"
#include "engine/render/Texture.h"
#include "frame/log/QVLog.h"

namespace QV::NR {

engine::Sprite* AtlasReferences::GetSprite(std::string_view name) const {
    if (spriteNames.empty()) return nullptr;
    for (size_t i = 0; i < spriteNames.size(); ++i) {
        if (spriteNames[i] != name) continue;
        if (i < sprites.size()) return sprites[i].Get();
        break;
    }
    // An index error to the caller would end the script's call; none lets it go on.
    QVLog::Warning("[AtlasReferences:GetSprite] no sprite named " + std::string(name));
    return nullptr;
}

engine::Node* CustomItemLuaMaker::Find(int index) const {
    if (index < 0 || index >= static_cast<int>(LuaChildren.size())) return nullptr;
    return LuaChildren[static_cast<size_t>(index)].Get();
}

}  // namespace QV::NR
