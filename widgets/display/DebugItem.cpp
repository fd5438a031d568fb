/*
 * Turns the text of a row's input fields into typed values for a debug command. OnCreate hides the
 * fields, then each AddArg reveals the next one and sets its content type and hint. The getters
 * read through GetString, and the numeric ones parse the text strictly and fall back to 0 with a
 * logged error. SetOnClickListener names and shows the button whose action would read those
 * values.
 */
#include "widgets/display/DebugItem.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "frame/log/QVLog.h"

namespace QV::NR {

// Must run before the first AddArg, since it hides the fields and sets the count back to 0.
void DebugItem::OnCreate() {
    for (const auto& field : args)
        if (field) field->GetNode()->SetActive(false);
    anim = GetNode()->GetComponent<engine::Animator>();
    countOfArg = 0;
}

void DebugItem::AddArg(const std::string& tip, InputType type) {
    if (countOfArg >= kMaxArgs) {
        QVLog::LogError("最多4个参数");
        return;
    }
    // countOfArg is also the index of the next field: with two inputs in use, args[2] is opened.
    engine::RichInputField* field =
        static_cast<size_t>(countOfArg) < args.size() ? args[static_cast<size_t>(countOfArg)].Get() : nullptr;
    if (field != nullptr) {
        field->GetNode()->SetActive(true);
        // The content type only steers what the field accepts; GetInt and GetFloat still check the
        // text themselves.
        switch (type) {
            case InputType::Float:
                field->SetContentType(engine::InputContentType::DecimalNumber);
                break;
            case InputType::Integer:
                field->SetContentType(engine::InputContentType::IntegerNumber);
                break;
            case InputType::Default:
                field->SetContentType(engine::InputContentType::Standard);
                break;
        }
        if (engine::Node* placeholder = field->GetNode()->FindChild("Text Area/Placeholder"))
            if (auto* text = placeholder->GetComponent<engine::RichText>()) text->SetText(tip);
    }
    // Counted even when the field is missing, so indices stay in step with the AddArg calls;
    // GetString gives an empty text for such an index.
    ++countOfArg;
}

std::string DebugItem::GetString(int index) const {
    // Only logs; the check against args below is what keeps the access in bounds. A negative index
    // returns an empty text without a log.
    if (index >= countOfArg) QVLog::LogError("超出参数数量");
    if (index < 0 || static_cast<size_t>(index) >= args.size()) return {};
    const engine::RichInputField* field = args[static_cast<size_t>(index)].Get();
    return field != nullptr ? field->GetText() : std::string();
}

int DebugItem::GetInt(int index) const {
    const std::string text = GetString(index);
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign: "-5" gives -5, while " 5", "+5" and an
    // empty text fail. For "12a" it stops at the a, which the comparison with end catches.
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // Tested first so that a number such as 2147483648, well formed but one above the largest int,
    // gets its own message.
    if (error == std::errc::result_out_of_range) {
        QVLog::LogError("Value \"" + text + "\" was either too large or too small for an Int32.");
        return 0;
    }
    if (error != std::errc() || at != end) {
        QVLog::LogError("Input string \"" + text + "\" was not in a correct format.");
        return 0;
    }
    return value;
}

float DebugItem::GetFloat(int index) const {
    const std::string text = GetString(index);
    char* end = nullptr;
    // strtof sets errno on a range error but never clears it, so an ERANGE left by earlier code
    // would make a good number fail.
    errno = 0;
    const float value = text.empty() ? 0.0f : std::strtof(text.c_str(), &end);
    // Empty text is tested by itself, since end is still null then. Unlike GetInt, strtof skips
    // leading blanks, so " 5" passes, while "5 " and "1e50" are refused.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE) {
        QVLog::LogError("Input string \"" + text + "\" was not in a correct format.");
        return 0.0f;
    }
    return value;
}

void DebugItem::SetOnClickListener(const std::string& name, std::function<void()> action) {
    engine::Button* button = btn.Get();
    if (button == nullptr) return;
    if (engine::Node* caption = button->GetNode()->FindChild("Text")) {
        if (auto* rich = caption->GetComponent<engine::RichText>())
            rich->SetText(name);
        else if (auto* plain = caption->GetComponent<engine::Text>())
            plain->SetText(name);
    }
    button->GetNode()->SetActive(true);
    // Nothing here removes a listener added by an earlier call. With an empty action the button is
    // still named and shown.
    if (action) button->onClick.AddListener(std::move(action));
}

void DebugItem::PlayEnterAnim() {
    if (engine::Animator* animator = anim.Get()) animator->Play("debug_item_enter", 0, 0.0f);
}

}  // namespace QV::NR
