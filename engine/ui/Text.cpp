/*
 * Decodes and encodes UTF-8, measures text in UTF-16 units, and builds the editing logic of input
 * fields on that. ProcessTyped decodes typed input, filters it through the hook or
 * AcceptsCharacter, applies the limit and hands the result to SetText. SetText stores the text,
 * lets OnTextChanged refresh the drawn parts, then raises onValueChanged. Typing needs the focus
 * that ActivateInputField grants and DeactivateInputField takes away.
 */
#include "engine/ui/Text.h"

#include <utility>

#include "engine/core/Node.h"

namespace engine {

// The index must be below text.size(), as the lead byte is read unchecked. The bytes E2 82 AC give
// length 3: the lead keeps 0x2, and two shifts by 6 bring in 0x02 and 0x2C, which makes 0x20AC.
std::pair<char32_t, size_t> DecodeUtf8At(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    // A stray continuation byte, or a sequence cut off by the end of the text, still returns
    // length 1, so loops that advance by the length keep moving.
    if (length == 0 || i + length > text.size()) return {lead, 1};
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {lead, 1};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    return {cp, length};
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

int Utf16Length(std::string_view utf8) {
    int units = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto [cp, length] = DecodeUtf8At(utf8, i);
        units += cp > 0xFFFF ? 2 : 1;
        i += length;
    }
    return units;
}

std::string Utf16Prefix(std::string_view utf8, int units) {
    size_t i = 0;
    while (i < utf8.size()) {
        const auto [cp, length] = DecodeUtf8At(utf8, i);
        const int need = cp > 0xFFFF ? 2 : 1;
        // Stops at the first character that does not fit rather than skipping it: with one unit
        // left, a character above U+FFFF ends the prefix and what follows is dropped.
        if (units < need) break;
        units -= need;
        i += length;
    }
    return std::string(utf8.substr(0, i));
}

bool AcceptsCharacter(InputContentType type, std::string_view text, char32_t c) {
    switch (type) {
        case InputContentType::IntegerNumber:
            return IsDigit(c) || (c == '-' && text.empty());
        case InputContentType::DecimalNumber:
            return IsDigit(c) || (c == '-' && text.empty()) ||
                   (c == '.' && text.find('.') == std::string_view::npos);
        case InputContentType::Alphanumeric:
            return IsDigit(c) || IsLetter(c);
        case InputContentType::Pin:
            return IsDigit(c);
        case InputContentType::Name:
            return IsLetter(c) || c == ' ' || c == '\'' || c >= 0x80;
        case InputContentType::EmailAddress:
            // The range test must come before the cast: U+0140 would narrow to 0x40 and pass as
            // '@'.
            return IsDigit(c) || IsLetter(c) ||
                   (c < 0x80 && std::string_view("@.!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
                                    std::string_view::npos);
        default:
            return c != 0;
    }
}

void InputFieldBase::SetText(std::string text) {
    if (characterLimit_ > 0) text = Utf16Prefix(text, characterLimit_);
    // Compared after the cut, so a text that differs only beyond the limit raises nothing.
    if (text == text_) return;
    text_ = std::move(text);
    OnTextChanged();
    onValueChanged.Invoke(text_);
}

void InputFieldBase::SetTextWithoutNotify(std::string text) {
    if (characterLimit_ > 0) text = Utf16Prefix(text, characterLimit_);
    text_ = std::move(text);
    OnTextChanged();
}

void InputFieldBase::SetCharacterLimit(int limit) {
    characterLimit_ = limit > 0 ? limit : 0;
    if (characterLimit_ > 0 && Utf16Length(text_) > characterLimit_) SetText(text_);
}

bool InputFieldBase::ProcessTyped(std::string_view utf8) {
    if (!focused_ || !interactable || !IsActiveAndEnabled()) return false;
    const std::string before = text_;
    std::string text = text_;
    // What a validation hook left in the field without events; the typed text grows from there.
    std::string quiet = text_;
    for (size_t i = 0; i < utf8.size();) {
        const auto [typed, length] = DecodeUtf8At(utf8, i);
        i += length;
        char32_t c = typed;
        if (onValidateInput) {
            // The hook sees the field as typed so far, and may replace its text (a refused pair's pending
            // high surrogate leaves it without events).
            text_ = text;
            c = onValidateInput(text, Utf16Length(text), c);
            if (text_ != text) {
                text = text_;
                quiet = text_;
            }
            // Takes back the text lent to the hook, so the final comparison is against what the
            // field really held. Say "ab" is typed into an empty field and b is refused: left at
            // "a", text_ would equal the result and no change event would follow.
            text_ = quiet;
        } else if (!AcceptsCharacter(contentType_, text, c)) {
            c = 0;
        }
        if (c == 0) continue;
        std::string grown = text;
        AppendUtf8(grown, c);
        if (characterLimit_ > 0 && Utf16Length(grown) > characterLimit_) break;
        text = std::move(grown);
    }
    // Nothing was added beyond what the hook itself left, so no event is raised here, yet a silent
    // change by the hook still counts as changed.
    if (text == text_) return text_ != before;
    SetText(std::move(text));
    return true;
}

void InputFieldBase::Submit() {
    onSubmit.Invoke(text_);
    DeactivateInputField();
}

void InputFieldBase::ActivateInputField() {
    if (interactable && IsActiveAndEnabled()) focused_ = true;
}

void InputFieldBase::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a listener that calls this again returns at once and onEndEdit
    // is not raised twice.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::OnTextChanged() {
    if (Text* label = textComponent.Get()) label->SetText(GetText());
    if (Graphic* shown = placeholder.Get())
        if (Node* node = shown->GetNode()) node->SetActive(GetText().empty());
}

}  // namespace engine
