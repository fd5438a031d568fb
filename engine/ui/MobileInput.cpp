/*
 * Tells the listener about real visibility changes only, and lets pushed text replace the user's
 * only while shown.
 */
#include "engine/ui/MobileInput.h"

#include <utility>

#include "engine/ui/Text.h"

namespace engine {

void MobileInputField::Show() {
    if (shown_) return;
    shown_ = true;
    // Runs a copy, so the handler may replace onVisibleChanged; the flag is already set when it
    // runs.
    if (auto told = onVisibleChanged) told(true);
}

void MobileInputField::Hide() {
    if (!shown_) return;
    shown_ = false;
    if (auto told = onVisibleChanged) told(false);
}

void MobileInputField::Type(std::string text, int caret) {
    nativeText_ = std::move(text);
    nativeCaret_ = caret >= 0 ? caret : Utf16Length(nativeText_);
}

void MobileInputField::PushText(const std::string& text) {
    lastPushed_ = text;
    ++pushCount_;
    if (shown_) {
        nativeText_ = text;
        nativeCaret_ = Utf16Length(text);
    }
}

}  // namespace engine
