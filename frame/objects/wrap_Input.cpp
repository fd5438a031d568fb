// How scripts see the pointer: engine.Input.Replay(name) plays a block of the pointer script qvclient was
// given (--input), its frames counted from this call; engine.Input.IsReplaying() tells whether one is under
// way.
#include <string>

#include "binding/ClassBinder.h"
#include "engine/ui/Input.h"
#include "engine/ui/events/InputReplay.h"

namespace QV {

void WrapInput(binding::LuaEnv& env) {
    binding::ClassBinder<engine::Input>(env, "engine.Input")
        .StaticFunction("Replay", [](const std::string& name) { return engine::InputReplay::Replay(name); })
        .StaticFunction("IsReplaying", [] { return engine::InputReplay::IsReplaying(); })
        .StaticFunction("StopReplay", [] { engine::InputReplay::Stop(); });
}

}  // namespace QV
