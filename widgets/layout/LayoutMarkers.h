#pragma once
// Markers and data holders that scripts and other widgets look up and that carry no behaviour of their own:
// SceneClickArea (the click pass-through matches its type), IgnoreSafeArea, QVBaseView (a plain base for
// views), SingleSprite and LuaChildrenComponents (a transform with the type names of its components).

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/render/Texture.h"

namespace QV::NR {

class SceneClickArea : public engine::Component {
  public:
    int clickAreaType = 1;
};
QV_DESCRIBE(SceneClickArea, clickAreaType)

struct SingleSprite {
    SingleSprite() = default;
    SingleSprite(std::string spriteName, engine::Sprite* spriteRef)
        : name(std::move(spriteName)), sprite(spriteRef) {}
    std::string name;
    engine::Ref<engine::Sprite> sprite;
};

struct LuaChildrenComponents {
    LuaChildrenComponents() = default;
    // child = t; types = the type name of every component on t, in component order.
    explicit LuaChildrenComponents(engine::Node* t);
    engine::Ref<engine::Node> child;
    std::vector<std::string> types;
    int flags = 0;
};

}  // namespace QV::NR

namespace QV::NR::SafeArea {

class IgnoreSafeArea : public engine::Component {};
QV_DESCRIBE_EMPTY(IgnoreSafeArea)

}  // namespace QV::NR::SafeArea

namespace QV::NR::UIFramework {

class QVBaseView {
  public:
    virtual ~QVBaseView() = default;
};

}  // namespace QV::NR::UIFramework
