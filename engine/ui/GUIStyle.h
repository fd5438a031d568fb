#pragma once
// How immediate-mode debug text is drawn: a plain record, read by whoever draws it.

#include <glm/vec4.hpp>

namespace engine {

struct GUIStyle {
    bool hasBackground = true;
    glm::vec4 textColor{1.0f, 1.0f, 1.0f, 1.0f};  // RGBA, 0..1
    int fontSize = 0;                             // 0: the default size
};

}  // namespace engine
