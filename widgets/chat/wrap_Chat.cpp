// How scripts see the chat helpers (QV.WChat). Texts cross as UTF-8, a half-typed pair's high surrogate as
// its own 3-byte sequence; a character crosses as its UTF-16 unit; byte arrays cross as strings of those
// bytes.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "binding/ClassBinder.h"
#include "engine/ui/Text.h"
#include "widgets/chat/EmojiFilter.h"
#include "widgets/chat/KeyboardHelper.h"

namespace QV::WChat {

// Registers three classes. The filter and the keyboard helper are exposed through static members,
// so scripts call them without an instance, while EmojiFilterRegister exposes a field of an
// instance.
void WrapChat(binding::LuaEnv& env) {
    using F = EmojiFilter;
    binding::ClassBinder<F>(env, "QV.WChat.EmojiFilter")
        .StaticProperty(
            "HasInit", [] { return F::HasInit; }, [](bool value) { F::HasInit = value; })
        .StaticProperty(
            "FilterList", [] { return F::FilterList; },
            [](std::optional<std::vector<FilterRangeInfo>> list) {
                // The new list is stored before TablesChanged runs, so that call meets the new
                // ranges and not the old ones. The getter returns a copy: changing a list that was
                // read has no effect on the filter until it is assigned back through here.
                F::FilterList = std::move(list);
                F::TablesChanged();
            })
        .StaticProperty("emojiUnicodeList", [] { return F::emojiUnicodeList; })
        .StaticProperty("defaultByteCount", [] { return F::defaultByteCount; })
        .StaticFunction("InitEmojiArray",
                        [](const std::string& emoji, const std::vector<uint8_t>& ranges) {
                            F::InitEmojiArray(emoji, ranges);
                        })
        // (character or 0, text, pos) as the filter left them.
        .StaticFunction("Validate", [](const std::string& text, int pos, int ch) {
            // The filter works on UTF-16 units, so the text is converted on the way in and back on
            // the way out, and pos counts units, not bytes. ch is cut to 16 bits: 65 stays 65, but
            // 0x1F600 would become 0xF600, so a character outside the basic plane has to come as
            // its two surrogates, one per call.
            std::u16string units = ToUtf16(text);
            // Kept as its own statement because the order in which the arguments of make_tuple are
            // evaluated is unspecified; units and pos have to be read after the filter has run.
            const char16_t result = F::Validate(units, pos, static_cast<char16_t>(ch));
            return std::make_tuple(static_cast<int>(result), FromUtf16(units), pos);
        });
    binding::ClassBinder<EmojiFilterRegister>(env, "QV.WChat.EmojiFilterRegister")
        .Property("inputField", &EmojiFilterRegister::inputField);
    using K = KeyboardHelper;
    binding::ClassBinder<K>(env, "QV.WChat.KeyboardHelper")
        .StaticFunction("HandleInputEmoji",
                        [](engine::InputFieldBase* field, const std::string& emoji, int position) {
                            // The helper takes a reference, so a missing field has to be stopped
                            // before the pointer is dereferenced.
                            if (field == nullptr) throw std::invalid_argument("inputField is nil");
                            return K::HandleInputEmoji(*field, emoji, position);
                        })
        .StaticFunction("HandleQVInputEmoji",
                        [](engine::InputFieldBase* field, const std::string& emoji, int position) {
                            // Needs its own check, since the dereference happens here, before the
                            // call is forwarded to HandleInputEmoji.
                            if (field == nullptr) throw std::invalid_argument("inputField is nil");
                            return K::HandleQVInputEmoji(*field, emoji, position);
                        })
        .StaticFunction("GetKeyboardHeight",
                        [](bool includeInput) { return K::GetKeyboardHeight(includeInput); });
}

}  // namespace QV::WChat
