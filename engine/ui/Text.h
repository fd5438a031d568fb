#pragma once
// The toolkit's plain text label and its input field. Texts are UTF-8; lengths and limits count UTF-16 code
// units, as the scripts' texts do. Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Text : public Graphic {
  public:
    const std::string& GetText() const { return text_; }
    virtual void SetText(std::string text) {
        text_ = std::move(text);
        SetVerticesDirty();
    }
    int FontSize() const { return fontSize_; }
    void SetFontSize(int size) { fontSize_ = size; }
    // Null for the default font.
    FontAsset* Font() const { return font_.Get(); }
    void SetFont(FontAsset* font) { font_ = font; }
    bool SupportRichText() const { return supportRichText_; }
    void SetSupportRichText(bool value) { supportRichText_ = value; }

  private:
    QV_DESCRIBE_FRIEND(Text)
    std::string text_;
    int fontSize_ = 14;
    Ref<FontAsset> font_;
    bool supportRichText_ = true;
};

// What an input field accepts. Standard takes anything; the others filter typed characters.
enum class InputContentType {
    Standard = 0,
    Autocorrected = 1,
    IntegerNumber = 2,
    DecimalNumber = 3,
    Alphanumeric = 4,
    Name = 5,
    EmailAddress = 6,
    Password = 7,
    Pin = 8,
    Custom = 9
};

// One UTF-8 sequence at utf8[i]: its code point and length. A malformed byte reads as itself, length 1; a
// surrogate's 3-byte form reads as that unit.
std::pair<char32_t, size_t> DecodeUtf8At(std::string_view utf8, size_t i);
void AppendUtf8(std::string& out, char32_t cp);
// Length of a UTF-8 text in UTF-16 code units (a character above U+FFFF counts 2; a stray byte counts 1).
int Utf16Length(std::string_view utf8);
// The first `units` UTF-16 units of the text, never splitting a character.
std::string Utf16Prefix(std::string_view utf8, int units);
// Whether the character is accepted by the content type at that place of the text (typed input only).
bool AcceptsCharacter(InputContentType type, std::string_view text, char32_t character);

// The input field's shared behaviour: text with change events, typed input checked by the validation hook,
// the content type and the character limit, submit and focus. Both the toolkit's and the text package's
// fields are one of these.
class InputFieldBase : public Component {
  public:
    // Returns the character to insert, or 0 to refuse it.
    using ValidateInput = std::function<char32_t(const std::string& text, int charIndex, char32_t addedChar)>;

    bool interactable = true;
    UIEvent<std::string> onValueChanged;
    UIEvent<std::string> onEndEdit;
    UIEvent<std::string> onSubmit;
    ValidateInput onValidateInput;

    const std::string& GetText() const { return text_; }
    // Cut to the character limit; raises onValueChanged when the text changes.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);

    // 0: no limit. In UTF-16 units.
    int CharacterLimit() const { return characterLimit_; }
    void SetCharacterLimit(int limit);
    InputContentType ContentType() const { return contentType_; }
    void SetContentType(InputContentType type) { contentType_ = type; }

    // The user types: each character goes through the validation hook (or the content type's rule), then the
    // limit; one change event for the whole insertion. Needs focus and interactable; returns whether the text
    // changed.
    bool ProcessTyped(std::string_view utf8);
    // The user ends the edit with submit: onSubmit, then onEndEdit, then focus is lost.
    void Submit();

    bool IsFocused() const { return focused_; }
    void ActivateInputField();
    // Loses focus; raises onEndEdit when it had it. A field may keep its focus (an emoji panel in use).
    virtual void DeactivateInputField();

  protected:
    // After every change of the text, before the event: the field's drawn parts follow.
    virtual void OnTextChanged() {}

  private:
    std::string text_;
    int characterLimit_ = 0;
    InputContentType contentType_ = InputContentType::Standard;
    bool focused_ = false;
};

// The toolkit's input field: shows its text in a plain text label.
class InputField : public InputFieldBase {
  public:
    // The label that shows the text; the placeholder shows while the text is empty.
    Ref<Text> textComponent;
    Ref<Graphic> placeholder;
    glm::vec4 caretColor{0.2f, 0.2f, 0.2f, 1.0f};

  protected:
    void OnTextChanged() override;
};

constexpr auto qvDescribeFields(Text*) {
    return std::make_tuple(MakeField("color", &Text::color_),
                           MakeField("raycastTarget", &Text::raycastTarget_), MakeField("text", &Text::text_),
                           MakeField("fontSize", &Text::fontSize_),
                           MakeField("supportRichText", &Text::supportRichText_));
}
constexpr const char* qvDescribeName(Text*) {
    return "Text";
}
QV_DESCRIBE_EMPTY(InputField)

}  // namespace engine
