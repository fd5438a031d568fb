/*
 * Two independent helpers for chat typing: one inserts an emoji into an input field at a UTF-16
 * position, the other asks Android through the native bridge how much of the screen the keyboard
 * covers. They share no state.
 */
#include "widgets/chat/KeyboardHelper.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>

#include "engine/core/ExceptionText.h"
#include "engine/core/Log.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeException.h"
#include "engine/native/NativeObject.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"

namespace QV::WChat {

namespace {

using ObjectPtr = std::shared_ptr<engine::NativeObject>;

// A value of another kind gives null, so callers need one check for both cases.
ObjectPtr AsObject(const engine::NativeValue& value) {
    const auto* object = std::get_if<ObjectPtr>(&value);
    return object != nullptr ? *object : nullptr;
}

// Stays 0 if the conversion writes nothing.
int64_t AsInteger(const engine::NativeValue& value) {
    int64_t out = 0;
    engine::NativeInteger(value, out);
    return out;
}

}  // namespace

// Throws when position is outside the text; returns false, with the text untouched, when the limit
// would be passed.
bool KeyboardHelper::HandleInputEmoji(engine::InputFieldBase& inputField, const std::string& emoji,
                                      int position) {
    const std::string& text = inputField.GetText();
    const int length = engine::Utf16Length(text);
    if (position < 0 || position > length) throw std::out_of_range("position is outside the text");
    const int limit = inputField.CharacterLimit();
    // Counted in UTF-16 units: 9 in the field plus a surrogate pair makes 11, too many for a limit
    // of 10. A limit of 0 or less means none.
    if (limit > 0 && length + engine::Utf16Length(emoji) > limit) return false;
    std::string grown = text;
    // The string is UTF-8, so the prefix's byte size turns the UTF-16 position into an insertion
    // offset: position 1 in "é!" is byte 2.
    grown.insert(engine::Utf16Prefix(text, position).size(), emoji);
    inputField.SetText(std::move(grown));
    return true;
}

// Failures below are thrown as exceptions and end in the catch, so a caller sees 0 both for an
// error and for no keyboard.
float KeyboardHelper::GetKeyboardHeight(bool includeInput) {
    // Each bridge object is a shared handle, released when this returns.
    try {
        if (!engine::NativeBridge::HasClass(kAndroidPlayerClass))
            throw engine::NativeException("java.lang.ClassNotFoundException", kAndroidPlayerClass);
        const engine::NativeCallResult field = engine::NativeBridge::GetStaticField(
            kAndroidPlayerClass, engine::NativeBridge::kCurrentActivityField);
        if (!field.ok) throw engine::NativeException("java.lang.NoSuchFieldError", field.error);
        const ObjectPtr activity = AsObject(field.value);
        if (activity == nullptr)
            throw engine::NativeException("java.lang.NullPointerException", "currentActivity");
        const ObjectPtr player = AsObject(activity->Call("getPlayer"));
        if (player == nullptr) throw engine::NativeException("java.lang.NullPointerException", "player");
        const ObjectPtr view = AsObject(player->Call("getView"));
        const ObjectPtr dialog = AsObject(player->Call("getSoftInputDialog"));
        // A missing view or dialog is an ordinary case and gives 0 without a log entry.
        if (view == nullptr || dialog == nullptr) return 0.0f;
        int64_t height = 0;
        if (includeInput)
            if (const ObjectPtr window = AsObject(dialog->Call("getWindow")))
                if (const ObjectPtr decor = AsObject(window->Call("getDecorView")))
                    height = AsInteger(decor->Call("getHeight"));
        const ObjectPtr rect = engine::NativeBridge::NewObject("android.graphics.Rect");
        // The call fills rect in place, so it must come before the height is read.
        view->Call("getWindowVisibleDisplayFrame", {rect});
        // A screen of 2400 with 1500 visible gives 900; an input window 120 high makes it 1020.
        height += engine::Screen::Height() - AsInteger(rect->Call("height"));
        return static_cast<float>(height);
    } catch (...) {
        engine::Log::Error(engine::ExceptionText(std::current_exception()));
        return 0.0f;
    }
}

}  // namespace QV::WChat
