#pragma once
// The facade's font manager: the text renderer's default font, the text localization's font loader, and the
// fallback fonts of the current language, loaded by path through the installed resource loading.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Font.h"
#include "frame/facade/ManagerCallCapture.h"

namespace QV {

class LanguageManager : public SingleManager<LanguageManager> {
  public:
    static constexpr std::string_view kName = "LanguageManager";
    static constexpr std::string_view kFontType = "font";

    // Gives a font asset path's font, or null when the path holds no font.
    using FontLoader = std::function<std::shared_ptr<engine::FontAsset>(const std::string& path)>;
    // TextLocalization::Init of the widgets, installed by them at start-up: with a null config its
    // one-argument form (the built-in configuration), else the form with the configuration.
    using TextLocalizationInit =
        std::function<void(const std::vector<std::string>* languageConfig, FontLoader)>;
    static void SetTextLocalizationInit(TextLocalizationInit init);

    LanguageManager();
    ~LanguageManager() override;

    void Init() override;
    void Update() override {}
    // Unloads every font this manager loaded, once each, then clears the instance (last: it may free this).
    void Destroy() override;

    void InitTextFonts();
    void InitTextFonts(const std::vector<std::string>& languageConfig);

    // Loads the fonts; when every one has loaded they become the default font's fallback list, in path order,
    // and `callback` runs once. A font that fails is logged and the set never completes. A newer call
    // supersedes this one: its fonts are unloaded as they arrive. The previous complete set stays loaded
    // (it is the fallback list in use) until a newer set replaces it.
    void ChangeFont(const std::vector<std::string>& fontPathArray, std::function<void()> callback);

    engine::FontAsset* DefaultFontAsset() const { return defaultFontAsset.Get(); }
    int LoadSize() const { return loadSize; }
    // The fonts of the last call, by position; empty slots are still loading (or failed).
    std::vector<std::shared_ptr<engine::FontAsset>> Fonts() const;

    // The loader handed to the text localization: a synchronous load that answers only font assets.
    static std::shared_ptr<engine::FontAsset> LoadFont(const std::string& path);

  private:
    struct State;

    engine::Ref<engine::FontAsset> defaultFontAsset;
    int loadSize = 0;
    std::shared_ptr<State> state_;  // shared with the completions of loads in flight, which may outlive this
    int serial_ = ManagerCallCapture::NextInstanceSerial();  // for the facade's call records
};

}  // namespace QV
