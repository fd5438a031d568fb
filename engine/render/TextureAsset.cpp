/*
 * Turns the text in an asset's bytes into a width and height, builds one texture of that size, and
 * shares it with each sprite cut from it.
 */
#include "engine/render/TextureAsset.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace engine {

namespace {

// "64x32" gives 64 and 32. "64x32x1" fails because "32x1" is not used up by the number. A failure
// in the height leaves width already written, so the caller zeroes both.
bool ReadSize(std::string_view text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    const auto whole = [](std::string_view part, int& out) {
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        return error == std::errc() && end == part.data() + part.size() && out >= 0 &&
               out <= Texture::kMaxSize;
    };
    return whole(text.substr(0, x), width) && whole(text.substr(x + 1), height);
}

}  // namespace

TextureAsset::TextureAsset(std::string name, std::string bytes) : Asset(name, kTypeName, std::move(bytes)) {
    int width = 0, height = 0;
    if (!ReadSize(Text(), width, height)) width = height = 0;
    texture_ = std::make_shared<Texture>(width, height, std::move(name));
}

TextureAsset::~TextureAsset() = default;

Sprite* TextureAsset::CreateSprite(Rect rect, glm::vec2 pivot) {
    sprites_.push_back(std::make_unique<Sprite>(Name(), texture_, rect, pivot));
    return sprites_.back().get();
}

}  // namespace engine
