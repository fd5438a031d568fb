#pragma once
// Per-language fonts of text components: the font loader and the per-language font configuration, as
// (language name, font asset path) pairs whose first pair is the default style. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "frame/presentation/LanguageManager.h"

namespace QV {

class TextLocalization {
  public:
    using FontLoader = LanguageManager::FontLoader;

    struct LanguageFont {
        std::string language;
        std::string fontPath;
    };

    // Keeps the loader and takes the configuration from the built-in resource "LocalizationFont"; when both
    // are there, applies the default style.
    static void Init(FontLoader loader);
    // The same with the configuration given. A null array logs "Font Config can't empty", a null loader
    // "loader can't null"; then nothing is set.
    static void Init(const std::vector<std::string>* configArgs, FontLoader loader);

    static const FontLoader& Loader();
    static const std::vector<LanguageFont>& Config();
    // The default style's font, loaded through the loader when the default settings were applied.
    static const std::shared_ptr<engine::FontAsset>& DefaultFont();
    // Forgets everything (tests).
    static void Reset();
};

}  // namespace QV
