// How scripts see the toolkit's button: its interactable flag, a click as the user makes it, and listeners of
// its click (a script function, called with no arguments, kept until removed or the button goes).
#include <memory>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/ui/Button.h"

namespace QV {

void WrapButton(binding::LuaEnv& env) {
    binding::ClassBinder<engine::Button>(env, "engine.Button")
        .Base<engine::Component>()
        .Property(
            "interactable", [](const engine::Button& b) { return b.interactable; },
            [](engine::Button& b, bool value) { b.interactable = value; })
        .Method("Click", [](engine::Button& b) { return b.Click(); })
        // Returns an id for RemoveClickListener.
        .Method("AddClickListener",
                [](engine::Button& b, binding::LuaFunction listener) {
                    auto fn = std::make_shared<binding::LuaFunction>(std::move(listener));
                    return b.onClick.AddListener([fn] { fn->Call(); });
                })
        .Method("RemoveClickListener",
                [](engine::Button& b, int id) { return b.onClick.RemoveListener(id); });
}

}  // namespace QV
