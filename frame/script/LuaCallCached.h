#pragma once
// A merged load-and-instantiate request of the scripts: the path and every listener waiting for its one
// instance. Lives in the resource manager's map of pending requests until the load completes.

#include <string>
#include <utility>

#include "engine/core/Object.h"
#include "frame/facade/QVEvent.h"

namespace QV {

class LuaCallCached {
  public:
    using Listener = QVEvent<std::string, engine::Object*>::Listener;

    // Needs the facade's update list, as every event with listeners does.
    LuaCallCached(std::string path, Listener callback) : path(std::move(path)), complete(4) {
        complete.AddListener(std::move(callback));
    }

    std::string path;
    QVEvent<std::string, engine::Object*> complete;
};

}  // namespace QV
