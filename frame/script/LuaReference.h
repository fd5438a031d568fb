#pragma once
// Named object references kept for the scene; nothing in the client reads them.

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Node.h"

struct GameObjectRef {
    std::string ItemName;
    engine::Ref<engine::Node> Item;
};

class LuaReference : public engine::Component {
  public:
    std::vector<GameObjectRef> referenceCollection;
};
