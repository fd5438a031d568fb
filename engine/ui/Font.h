#pragma once
// Font assets of the text renderer: each has a list of fallback fonts tried for characters it lacks, and the
// renderer has one default font that every text starts from. Main thread only.

#include <string>
#include <utility>
#include <vector>

#include "engine/core/Asset.h"

namespace engine {

class FontAsset : public Asset {
  public:
    static constexpr const char* kTypeName = "font";

    explicit FontAsset(std::string name, std::string bytes = {})
        : Asset(std::move(name), kTypeName, std::move(bytes)) {}

    // In the order tried; a font destroyed since reads as an empty Ref.
    const std::vector<Ref<FontAsset>>& FallbackFonts() const { return fallbackFonts_; }
    void SetFallbackFonts(std::vector<Ref<FontAsset>> fonts) { fallbackFonts_ = std::move(fonts); }

  private:
    std::vector<Ref<FontAsset>> fallbackFonts_;
};

class TextSettings {
  public:
    // The renderer's default font; null until one is set.
    static FontAsset* DefaultFont() { return defaultFont_.Get(); }
    static void SetDefaultFont(FontAsset* font) { defaultFont_ = font; }

  private:
    static inline Ref<FontAsset> defaultFont_;
};

}  // namespace engine
