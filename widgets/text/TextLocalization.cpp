/*
 * Holds one process-wide record of font loader, language fonts and default font. Both Init forms
 * store the loader, turn a flat list of strings into pairs and then load the first pair's font;
 * the getters hand out references into that record.
 */
#include "widgets/text/TextLocalization.h"

#include <optional>
#include <utility>

#include "engine/content/Resources.h"
#include "engine/core/Describe.h"
#include "frame/log/QVLog.h"

namespace QV {

// The built-in "LocalizationFont": {"type": "LocalizationFont", "fields": {"config": [language, path, ...]}}.
struct LocalizationFont {
    std::vector<std::string> config;
};
QV_DESCRIBE(LocalizationFont, config)

namespace {

struct State {
    TextLocalization::FontLoader loader;
    std::vector<TextLocalization::LanguageFont> config;
    std::shared_ptr<engine::FontAsset> defaultFont;
};

State& Current() {
    // Created on first use, so callers need no start-up order.
    static State state;
    return state;
}

std::vector<TextLocalization::LanguageFont> Pairs(const std::vector<std::string>& args) {
    std::vector<TextLocalization::LanguageFont> pairs;
    // Comparing i + 1 drops an unpaired last string: three strings give one pair. It also copes
    // with an empty list.
    for (size_t i = 0; i + 1 < args.size(); i += 2) pairs.push_back({args[i], args[i + 1]});
    return pairs;
}

void ApplyDefault(State& s) {
    // Needs both parts, and front() requires a non-empty list.
    if (!s.loader || s.config.empty()) return;
    s.defaultFont = s.loader(s.config.front().fontPath);
}

}  // namespace

void TextLocalization::Init(FontLoader loader) {
    State& s = Current();
    s.loader = std::move(loader);
    const std::optional<LocalizationFont> builtIn =
        engine::Resources::LoadData<LocalizationFont>("LocalizationFont");
    // A missing resource gives an empty configuration.
    s.config = builtIn ? Pairs(builtIn->config) : std::vector<LanguageFont>{};
    ApplyDefault(s);
}

void TextLocalization::Init(const std::vector<std::string>* configArgs, FontLoader loader) {
    if (configArgs == nullptr) {
        QVLog::LogError("Font Config can't empty");
        return;
    }
    if (!loader) {
        QVLog::LogError("loader can't null");
        return;
    }
    State& s = Current();
    s.loader = std::move(loader);
    s.config = Pairs(*configArgs);
    ApplyDefault(s);
}

const TextLocalization::FontLoader& TextLocalization::Loader() {
    return Current().loader;
}
const std::vector<TextLocalization::LanguageFont>& TextLocalization::Config() {
    return Current().config;
}
const std::shared_ptr<engine::FontAsset>& TextLocalization::DefaultFont() {
    return Current().defaultFont;
}
void TextLocalization::Reset() {
    // Assigns in place, so references handed out earlier stay valid and now read empty values.
    Current() = {};
}

}  // namespace QV
