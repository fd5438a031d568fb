#pragma once
// Hue-saturation-value reads of a colour, for code that treats greys apart from coloured faces.

#include <algorithm>

#include <glm/vec4.hpp>

namespace engine {

// The HSV saturation of the colour's red, green and blue (alpha is not read): 0 for greys, white and black.
inline float ColorSaturation(glm::vec4 rgba) {
    const float high = std::max({rgba.r, rgba.g, rgba.b});
    const float low = std::min({rgba.r, rgba.g, rgba.b});
    return high > 0.0f ? (high - low) / high : 0.0f;
}

}  // namespace engine
