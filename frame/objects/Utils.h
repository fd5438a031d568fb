#pragma once
// QV.Utils: client helpers for the scripts: the child-path hash of the page framework, colours from
// integers, camera capture, ray casts into the scene, a minutes-and-seconds text. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Decimal.h"
#include "engine/ui/RectTransform.h"

namespace engine {
class Camera;
class Node;
class Texture;
}  // namespace engine

namespace QV {

class Utils {
  public:
    // h = h * 31 + (low byte of each UTF-16 unit), unsigned 32-bit.
    static uint32_t ToHash(std::u16string_view s);
    // The same over UTF-8 text, taken as the UTF-16 units it encodes.
    static uint32_t ToHash(std::string_view utf8);
    // The value as RRGGBBAA (8 hex digits, padded on the left); channels 0..1 as {r, g, b, a}.
    static glm::vec4 HexToColor(int hex);
    // Renders each camera once into a temporary texture of the rectangle's size and reads it back; null for
    // a size no texture can have.
    static std::shared_ptr<engine::Texture> Capture(const std::vector<engine::Camera*>& cameras,
                                                    engine::Rect rect);
    // Ray from the main camera through the screen point, 1000 units, against "Scene" and "Guide".
    static engine::Node* RaycastScene(const glm::vec3& mousePos);
    static engine::Node* RaycastSceneWithLayer(const glm::vec3& mousePos, int layerMask);
    // "mm:ss", hours dropped; "00:00" for a negative or non-finite value.
    static std::string GetMinsTimeStrWithoutDay(float sec);
    static std::vector<glm::vec3> GetWorldCorners(const engine::RectTransform* rect);
    static double DecimalToDouble(engine::Decimal value) { return value.ToDouble(); }
    static int64_t DecimalToLong(engine::Decimal value) { return value.ToLong(); }

  private:
    static engine::Node* Raycast(const glm::vec3& mousePos, int layerMask, std::string_view message);
};

}  // namespace QV
