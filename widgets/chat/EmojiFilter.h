#pragma once
// The chat input's emoji validator: characters inside configured code ranges are refused, except the allowed
// emoji. Texts are UTF-16 here, as typed: a high surrogate waits in the field for its low surrogate and the
// pair is judged together. Main thread only; the scratch state is shared.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class InputFieldBase;
}

namespace QV::WChat {

// A refused range: each end a code point as 4 bytes, big-endian.
struct FilterRangeInfo {
    std::vector<uint8_t> BeginCode;
    std::vector<uint8_t> EndCode;
};

class EmojiFilter {
  public:
    static inline bool HasInit = false;
    // None until initialised: everything passes.
    static inline std::optional<std::vector<FilterRangeInfo>> FilterList;
    static inline std::vector<std::vector<uint8_t>> emojiUnicodeList;
    static constexpr int defaultByteCount = 1;

    // Once: later calls change nothing while HasInit stays set. filterRangeArray holds 8 bytes per range
    // (begin, end); a short tail is ignored. emojiString (UTF-8) runs the allowed emoji together; each text
    // element (a base character and the combining marks after it) becomes one entry.
    static void InitEmojiArray(std::string_view emojiString, const std::vector<uint8_t>& filterRangeArray);
    // ch back to accept it, 0 to refuse it. Refusing a surrogate pair removes its high surrogate from text
    // (at pos - 1) and lowers pos. Allocates nothing.
    static char16_t Validate(std::u16string& text, int& pos, char16_t ch);
    // After FilterList or emojiUnicodeList were changed in place (a new list is noticed by itself): Validate
    // searches sorted copies of both, made here.
    static void TablesChanged();

  private:
    static inline std::array<uint8_t, 8> uCodes{};
};

// Installs the filter as the validation hook of the input field on its object, on its first frame.
class EmojiFilterRegister : public engine::Component {
  public:
    engine::Ref<engine::InputFieldBase> inputField;

    // The hook: Validate on copies; a refusal that removed a pending high surrogate puts the shortened text
    // in the field without change events.
    char32_t OnValidateInput(const std::string& text, int charIndex, char32_t addedChar);

  protected:
    void OnStart() override;
};

// UTF-8 to UTF-16 and back, keeping a lone surrogate as its own 3-byte sequence (the form a field holds while
// a pair is half typed).
std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

QV_DESCRIBE(FilterRangeInfo, BeginCode, EndCode)
QV_DESCRIBE_EMPTY(EmojiFilterRegister)

}  // namespace QV::WChat
