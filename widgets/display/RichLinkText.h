#pragma once
// Turns a click on a link inside a rich text into a call with the link's id. Main thread only.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/events/EventHandlers.h"

namespace engine {
class Camera;
class RichText;
}  // namespace engine

namespace QV::NR {

class RichLinkText : public engine::Component, public engine::IPointerClickHandler {
  public:
    engine::Ref<engine::RichText> m_RichText;
    std::function<void(const std::string& linkId)> ActionOnClick;

    // The index of the link whose characters hold the screen point seen through camera, or -1.
    static int FindIntersectingLink(const engine::RichText& text, glm::vec2 screen,
                                    const engine::Camera* camera);

    // Looks up the link under the current pointer position through the page camera.
    void OnPointerClick(engine::PointerEventData& eventData) override;
};
QV_DESCRIBE(RichLinkText, m_RichText)

}  // namespace QV::NR
