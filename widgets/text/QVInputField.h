#pragma once
// The chat screens' input field: the text package's field, whose text may come from a native mobile text
// field on the same object, and which keeps its focus while an emoji panel or the native input is in use.
// Main thread only.

#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/MobileInput.h"
#include "engine/ui/RichText.h"

namespace QV {

class QVInputField : public engine::RichInputField {
  public:
    enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };

    // Looked up on the object when the field is enabled and none was set.
    engine::Ref<engine::MobileInputField> mobileInputField;
    LineType lineType = LineType::SingleLine;
    bool readOnly = false;

    bool mobileInputActive() const { return m_mobileInputActive; }
    void SetMobileInputActive(bool active) { m_mobileInputActive = active; }
    bool emojiActive() const { return m_emojiActive; }
    void SetEmojiActive(bool active) { m_emojiActive = active; }
    // UTF-16 units into the text.
    int CaretPosition() const { return caretPosition_; }

    // Kept while the native input or an emoji panel is in use.
    void DeactivateInputField() override;
    // Reads the native field's text, as each frame does while the field has focus.
    void ReadNativeText();

    void OnEnable() override;
    void OnUpdate() override;

  protected:
    void OnTextChanged() override;

  private:
    bool m_mobileInputActive = false;
    bool m_emojiActive = false;
    int caretPosition_ = 0;
};
QV_DESCRIBE_EMPTY(QVInputField)

}  // namespace QV
