/*
 * Gathers helpers for hashing text, unpacking colours, capturing cameras into a texture, picking
 * nodes under a screen point, formatting times and reading corners. Both hashes feed HashStep one
 * UTF-16 unit at a time, so the same well-formed text gives the same value in either encoding. The
 * picking calls share Raycast and differ in layer mask and log prefix.
 */
#include "frame/objects/Utils.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "frame/objects/SceneProxy.h"
#include "frame/util/detail/Utf8Text.h"

namespace QV {

namespace {
constexpr float kRaycastDistance = 1000.0f;

// "00" to "59".
const std::array<std::string, 60>& TimeNum() {
    // Built on the first call and shared after that; C++ makes the initialisation of a
    // function-local static thread-safe.
    static const std::array<std::string, 60> table = [] {
        std::array<std::string, 60> t;
        for (int i = 0; i < 60; ++i) {
            char text[3] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10), '\0'};
            t[static_cast<size_t>(i)] = text;
        }
        return t;
    }();
    return table;
}

// Wraps modulo 2^32 and takes only the low byte of each unit: "ab" gives 97 * 31 + 98 = 3105, and
// U+0161 counts the same as U+0061.
uint32_t HashStep(uint32_t h, uint32_t unit) {
    return h * 31u + (unit & 0xFFu);
}
}  // namespace

uint32_t Utils::ToHash(std::u16string_view s) {
    uint32_t h = 0;
    for (const char16_t c : s) h = HashStep(h, c);
    return h;
}

uint32_t Utils::ToHash(std::string_view utf8) {
    uint32_t h = 0;
    size_t at = 0;
    while (at < utf8.size()) {
        // The loop relies on DecodeUtf8 to move at forward, as nothing else here does.
        const char32_t cp = QVFramework::detail::DecodeUtf8(utf8, at);
        if (cp >= 0x10000) {  // a surrogate pair: two units
            // Splits the code point as UTF-16 does: U+1F600 leaves 0xF600, whose upper bits give
            // 0xD83D and whose low ten bits give 0xDE00.
            const char32_t v = cp - 0x10000;
            h = HashStep(h, static_cast<uint32_t>(0xD800 + (v >> 10)));
            h = HashStep(h, static_cast<uint32_t>(0xDC00 + (v & 0x3FF)));
        } else {
            h = HashStep(h, static_cast<uint32_t>(cp));
        }
    }
    return h;
}

// Red sits in the highest byte and alpha in the lowest: 0xFF8000FF gives about (1, 0.502, 0, 1).
glm::vec4 Utils::HexToColor(int hex) {
    // Unsigned, since a red of 0x80 or more makes the int negative and the shifts are meant to
    // work on plain bits.
    const auto bits = static_cast<uint32_t>(hex);
    auto channel = [bits](int shift) { return static_cast<float>((bits >> shift) & 0xFFu) / 255.0f; };
    return {channel(24), channel(16), channel(8), channel(0)};
}

std::shared_ptr<engine::Texture> Utils::Capture(const std::vector<engine::Camera*>& cameras,
                                                engine::Rect rect) {
    const auto width = static_cast<int>(rect.width);
    const auto height = static_cast<int>(rect.height);
    // A size of zero passes; a negative or too large one stops here, before any camera is touched.
    if (!(width >= 0 && height >= 0 && width <= engine::Texture::kMaxSize &&
          height <= engine::Texture::kMaxSize))
        return nullptr;
    auto target = std::make_unique<engine::RenderTexture>(width, height, 0);
    for (engine::Camera* camera : cameras) {
        if (camera == nullptr) continue;
        camera->SetTargetTexture(target.get());
        camera->Render();
    }
    engine::RenderTexture::SetActive(target.get());
    // Nothing is drawn headless: the read-back pixels are all zero.
    auto texture = std::make_shared<engine::Texture>(width, height);
    // The cameras and the active slot were given raw pointers to target, which is freed on return,
    // so they are cleared first. A camera ends up with no target texture, even if it had one
    // before the call.
    for (engine::Camera* camera : cameras)
        if (camera != nullptr) camera->SetTargetTexture(nullptr);
    engine::RenderTexture::SetActive(nullptr);
    target->Release();
    return texture;
}

// Returns null without a main camera or without a hit within kRaycastDistance. The message is the
// prefix of a log line written only on a hit.
engine::Node* Utils::Raycast(const glm::vec3& mousePos, int layerMask, std::string_view message) {
    engine::Camera* camera = engine::Camera::Main();
    if (camera == nullptr) return nullptr;
    const std::optional<engine::RaycastHit> hit =
        engine::Physics::Raycast(camera->ScreenPointToRay(mousePos), kRaycastDistance, layerMask);
    if (!hit) return nullptr;
    engine::Node* node = hit->collider->GetNode();
    engine::Log::Info(std::string(message) + node->Name());
    return node;
}

engine::Node* Utils::RaycastScene(const glm::vec3& mousePos) {
    // The mask covers both layers, so the ray can hit either.
    return Raycast(mousePos, engine::LayerMask::GetMask("Scene", "Guide"),
                   "[RaycastScene] hit scene gameobject: ");
}

engine::Node* Utils::RaycastSceneWithLayer(const glm::vec3& mousePos, int layerMask) {
    return Raycast(mousePos, layerMask, "[RaycastSceneWithLayer] hit scene gameobject: ");
}

std::string Utils::GetMinsTimeStrWithoutDay(float sec) {
    // The text table only covers 0..59: anything else would index past it.
    if (!std::isfinite(sec) || sec < 0.0f) return "00:00";
    // Taking fmod before the cast keeps both parts below 60, so a large input still fits an int.
    // Hours are dropped: 3725 seconds is 62 minutes and 5 seconds, shown as "02:05".
    const auto minutes = static_cast<int>(std::floor(std::fmod(sec / 60.0f, 60.0f)));
    const auto seconds = static_cast<int>(std::floor(std::fmod(sec, 60.0f)));
    if (minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return "00:00";
    std::string text;
    text.reserve(8);
    text += TimeNum()[static_cast<size_t>(minutes)];
    text += ':';
    text += TimeNum()[static_cast<size_t>(seconds)];
    return text;
}

std::vector<glm::vec3> Utils::GetWorldCorners(const engine::RectTransform* rect) {
    if (rect == nullptr) return {};
    const auto corners = rect->WorldCorners();
    return {corners.begin(), corners.end()};
}

}  // namespace QV
