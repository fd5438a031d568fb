#pragma once
// Emoji insertion under an input field's character limit, and the soft keyboard's height. Main thread only.

#include <string>

namespace engine {
class InputFieldBase;
}

namespace QV::WChat {

class KeyboardHelper {
  public:
    // The engine's Android player class on the native bridge; off Android it is not there.
    static constexpr const char* kAndroidPlayerClass = "engine.AndroidPlayer";

    // Inserts emoji at position (UTF-16 units, 0 to the text's length) through the field's text, so its
    // change events run; false, changing nothing, when the limit (above 0) would be passed. Throws
    // std::out_of_range for a position outside the text.
    static bool HandleInputEmoji(engine::InputFieldBase& inputField, const std::string& emoji, int position);
    static bool HandleQVInputEmoji(engine::InputFieldBase& inputField, const std::string& emoji,
                                   int position) {
        return HandleInputEmoji(inputField, emoji, position);
    }
    // In screen pixels, or 0; a failure on the way (also off Android) is logged as an error.
    static float GetKeyboardHeight(bool includeInput);
};

}  // namespace QV::WChat
