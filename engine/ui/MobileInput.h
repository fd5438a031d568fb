#pragma once
// The mobile-input package's native text field, as a stand-in: the text and caret the native input holds
// (what the user types there; tests set it), whether the native input is shown, and the text the game pushes
// to it. Pushed text reaches the native input only while it is shown. Main thread only.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {

class MobileInputField : public Component {
  public:
    // Told when the native input is shown (true) or hidden (false).
    std::function<void(bool shown)> onVisibleChanged;

    void Show();
    void Hide();
    bool IsShown() const { return shown_; }

    // The native input's text (UTF-8) and caret (UTF-16 units), as the user left them.
    const std::string& NativeText() const { return nativeText_; }
    int NativeCaret() const { return nativeCaret_; }
    // What the user does in the native input.
    void Type(std::string text, int caret = -1);

    // The game's text for the native input: taken while shown, kept as the last pushed text either way.
    void PushText(const std::string& text);
    const std::string& LastPushedText() const { return lastPushed_; }
    int PushCount() const { return pushCount_; }

  private:
    bool shown_ = false;
    std::string nativeText_;
    int nativeCaret_ = 0;
    std::string lastPushed_;
    int pushCount_ = 0;
};
QV_DESCRIBE_EMPTY(MobileInputField)

}  // namespace engine
