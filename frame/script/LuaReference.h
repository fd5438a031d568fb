#pragma once
// Named object references kept for the scene; nothing in the client reads them.

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"

struct GameObjectRef {
    std::string ItemName;
    engine::Ref<engine::Node> Item;
};

class LuaReference : public engine::Component {
  public:
    std::vector<GameObjectRef> referenceCollection;
};
