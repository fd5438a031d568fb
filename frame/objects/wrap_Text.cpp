// How scripts see the toolkit's text: its string, read and written as a field.
#include <string>

#include "binding/ClassBinder.h"
#include "engine/ui/Text.h"

namespace QV {

void WrapText(binding::LuaEnv& env) {
    binding::ClassBinder<engine::Text>(env, "engine.Text")
        .Base<engine::Component>()
        .Property(
            "text", [](const engine::Text& t) { return t.GetText(); },
            [](engine::Text& t, const std::string& value) { t.SetText(value); });
}

}  // namespace QV
