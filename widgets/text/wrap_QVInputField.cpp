// How scripts see the chat input field (QV.QVInputField) and the native mobile field stand-in
// (engine.MobileInputField): the text, the limit, the two flags that keep the focus, and focus control.
#include <string>

#include "binding/ClassBinder.h"
#include "engine/ui/MobileInput.h"
#include "widgets/text/QVInputField.h"

namespace QV {

// Registers two native classes with the script environment, both as engine components, through
// small lambdas that forward to the object. Writes go through the object's own setters, so a
// script's change takes the same route as a native one. The chat field hands out its mobile field
// as an object, and the second registration gives scripts the members to use on it.
void WrapQVInputField(binding::LuaEnv& env) {
    // The getters return by value, so a script reads its own copy of the text. isFocused and
    // mobileInputField are given no setter: scripts ask for focus with the two methods at the end.
    binding::ClassBinder<QVInputField>(env, "QV.QVInputField")
        .Base<engine::Component>()
        .Property(
            "text", [](const QVInputField& f) { return f.GetText(); },
            [](QVInputField& f, std::string text) { f.SetText(std::move(text)); })
        .Property(
            "characterLimit", [](const QVInputField& f) { return f.CharacterLimit(); },
            [](QVInputField& f, int limit) { f.SetCharacterLimit(limit); })
        .Property(
            "mobileInputActive", [](const QVInputField& f) { return f.mobileInputActive(); },
            [](QVInputField& f, bool active) { f.SetMobileInputActive(active); })
        .Property(
            "emojiActive", [](const QVInputField& f) { return f.emojiActive(); },
            [](QVInputField& f, bool active) { f.SetEmojiActive(active); })
        .Property("isFocused", [](const QVInputField& f) { return f.IsFocused(); })
        .Property("mobileInputField", [](const QVInputField& f) { return f.mobileInputField.Get(); })
        .Method("SetTextWithoutNotify",
                [](QVInputField& f, std::string text) { f.SetTextWithoutNotify(std::move(text)); })
        .Method("ActivateInputField", [](QVInputField& f) { f.ActivateInputField(); })
        .Method("DeactivateInputField", [](QVInputField& f) { f.DeactivateInputField(); });
    // isShown is registered with a getter alone, so scripts change visibility through Show and
    // Hide.
    binding::ClassBinder<engine::MobileInputField>(env, "engine.MobileInputField")
        .Base<engine::Component>()
        .Property("isShown", [](const engine::MobileInputField& m) { return m.IsShown(); })
        .Method("Show", [](engine::MobileInputField& m) { m.Show(); })
        .Method("Hide", [](engine::MobileInputField& m) { m.Hide(); });
}

}  // namespace QV
