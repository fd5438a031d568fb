/*
 * Keeps a rich text field and a native mobile input field in step. Enabling hooks the native
 * field's visibility callback, which sets the flag that ReadNativeText depends on. While focused,
 * each frame pulls the native text, filters it and stores it; changes made here are pushed back
 * out.
 */
#include "widgets/text/QVInputField.h"

#include <string>
#include <string_view>
#include <utility>

#include "engine/core/Node.h"
#include "engine/ui/Text.h"

namespace QV {

void QVInputField::OnEnable() {
    engine::MobileInputField* native = mobileInputField.Get();
    if (native == nullptr) {
        native = GetNode()->GetComponent<engine::MobileInputField>();
        mobileInputField = native;
    }
    if (native == nullptr) return;
    // The native field tells when it shows and hides the native input; the field may die first.
    engine::Ref<QVInputField> self(this);
    native->onVisibleChanged = [self](bool shown) {
        if (QVInputField* field = self.Get()) field->m_mobileInputActive = shown;
    };
}

void QVInputField::OnTextChanged() {
    if (engine::MobileInputField* native = mobileInputField.Get()) native->PushText(GetText());
    RichInputField::OnTextChanged();
}

void QVInputField::DeactivateInputField() {
    // Either flag alone is enough to keep the focus.
    if (m_mobileInputActive || m_emojiActive) return;
    RichInputField::DeactivateInputField();
}

void QVInputField::OnUpdate() {
    if (IsFocused()) ReadNativeText();
}

void QVInputField::ReadNativeText() {
    engine::MobileInputField* native = mobileInputField.Get();
    if (native == nullptr || !m_mobileInputActive) return;
    const std::string& nativeText = native->NativeText();
    // With equal text only the caret can have moved.
    if (nativeText == GetText()) {
        caretPosition_ = native->NativeCaret();
        return;
    }
    if (readOnly) {
        native->PushText(GetText());
        return;
    }
    std::string rebuilt;
    for (size_t i = 0; i < nativeText.size();) {
        auto [c, length] = engine::DecodeUtf8At(nativeText, i);
        i += length;
        // End-of-text and carriage return become a newline, so the Enter check below has one form
        // to test.
        if (c == 3 || c == 13) c = '\n';
        // A validator replaces the content-type check; a result of 0 drops the character.
        if (onValidateInput)
            c = onValidateInput(rebuilt, engine::Utf16Length(rebuilt), c);
        else if (!engine::AcceptsCharacter(ContentType(), rebuilt, c))
            c = 0;
        if (c == '\n' && lineType == LineType::SingleLine) {
            // Enter in a single-line field: what came before it is the text, and the edit ends.
            native->PushText(rebuilt);
            SetText(std::move(rebuilt));
            Submit();
            // Calls the base directly, since this class's override would refuse while the native
            // input is active.
            RichInputField::DeactivateInputField();
            return;
        }
        if (c != 0) engine::AppendUtf8(rebuilt, c);
    }
    if (CharacterLimit() > 0) rebuilt = engine::Utf16Prefix(rebuilt, CharacterLimit());
    if (rebuilt != nativeText) native->PushText(rebuilt);
    // Must be counted before the move below, which may empty the string.
    caretPosition_ = engine::Utf16Length(rebuilt);
    SetText(std::move(rebuilt));
}

}  // namespace QV
