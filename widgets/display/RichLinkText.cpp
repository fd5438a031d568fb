/*
 * Finds which link of a laid-out text lies under the pointer and reports its id. OnPointerClick
 * takes the current pointer position and the page camera, FindIntersectingLink tests that point
 * against the character boxes of each link, and a hit goes to ActionOnClick.
 */
#include "widgets/display/RichLinkText.h"

#include <algorithm>

#include "engine/ui/Input.h"
#include "engine/ui/RichText.h"
#include "widgets/input/detail/ScreenRect.h"

namespace QV::NR {

int RichLinkText::FindIntersectingLink(const engine::RichText& text, glm::vec2 screen,
                                       const engine::Camera* camera) {
    // The character corners are compared in the text's own space, so the screen point is brought
    // there first.
    const std::optional<glm::vec2> local = detail::LocalPoint(text.GetNode(), screen, camera);
    if (!local) return -1;
    for (size_t link = 0; link < text.linkInfo.size(); ++link) {
        const engine::TextLinkInfo& info = text.linkInfo[link];
        const int first = std::max(info.linkTextfirstCharacterIndex, 0);
        // Uses the unclamped start, so the end stays right: a start of -2 with length 5 covers
        // characters 0 to 2, and a start of 8 with length 5 in a text of 10 covers 8 and 9.
        const int last = std::min(info.linkTextfirstCharacterIndex + info.linkTextLength,
                                  static_cast<int>(text.characterInfo.size()));
        for (int i = first; i < last; ++i) {
            const engine::TextCharacterInfo& c = text.characterInfo[static_cast<size_t>(i)];
            // Edges count as inside, so on a border shared by two links the earlier one wins.
            if (local->x >= c.bottomLeft.x && local->x <= c.topRight.x && local->y >= c.bottomLeft.y &&
                local->y <= c.topRight.y)
                return static_cast<int>(link);
        }
    }
    return -1;
}

void RichLinkText::OnPointerClick(engine::PointerEventData&) {
    const engine::RichText* text = m_RichText.Get();
    if (text == nullptr) return;
    const int link = FindIntersectingLink(*text, engine::Input::MousePosition(), detail::PageCamera());
    if (link < 0 || !ActionOnClick) return;
    const auto action = ActionOnClick;  // may replace itself
    action(text->linkInfo[static_cast<size_t>(link)].linkId);
}

}  // namespace QV::NR
