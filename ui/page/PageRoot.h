#pragma once
// The single root of the interface: the persistent object "PageRoot", whose screen-sized rectangle pages
// go under. Its canvas, camera and layers come with the page framework.

#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {
class RectTransform;
}

namespace QV::NR {

class PageRoot : public engine::Component {
  public:
    static constexpr std::string_view kObjectName = "PageRoot";

    // The page root among the loaded objects, else one made now on a new rectangle object "PageRoot".
    // Main thread only.
    static PageRoot* Instance();

    // The rectangle of the root canvas, sized to the screen; null when the object has no rectangle. Valid
    // while this component lives.
    engine::RectTransform* root = nullptr;

    // Keeps the object across scene loads and sizes the root to the screen.
    void OnCreate() override;
};

QV_DESCRIBE_EMPTY(PageRoot)

}  // namespace QV::NR
