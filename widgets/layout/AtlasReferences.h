#pragma once
// Lookups that templates carry for scripts: AtlasReferences (sprites by name, parallel lists) and
// CustomItemLuaMaker (transforms by index). Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/render/Texture.h"

namespace QV::NR {

class AtlasReferences : public engine::Component {
  public:
    std::vector<std::string> spriteNames;
    std::vector<engine::Ref<engine::Sprite>> sprites;

    // The sprite beside the first equal name; none (with a warning) for a name not in the list or one
    // without a sprite beside it.
    engine::Sprite* GetSprite(std::string_view name) const;
};
QV_DESCRIBE(AtlasReferences, spriteNames)

class CustomItemLuaMaker : public engine::Component {
  public:
    std::vector<engine::Ref<engine::Node>> LuaChildren;
    std::string ClassName;

    // None for an index outside 0 .. count - 1.
    engine::Node* Find(int index) const;
    engine::Node* FindGameObject(int index) const { return Find(index); }
};
QV_DESCRIBE(CustomItemLuaMaker, LuaChildren, ClassName)

}  // namespace QV::NR
