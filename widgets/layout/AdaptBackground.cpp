#include "widgets/layout/AdaptBackground.h"

#include <cmath>

#include "engine/core/Node.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace QV::NR {

namespace {
// Anchor of each dock point, in Dock order; the rectangle's centre moves half its size inward from it.
constexpr glm::vec2 kAnchors[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.5f}, {0.5f, 0.5f},
                                  {1.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}};
}  // namespace

void AdaptBackground::Init() {
    if (!background) background = GetNode()->GetComponent<engine::Image>();
    if (rectTransform == nullptr) rectTransform = engine::RectTransform::Of(GetNode());
    screenSize = {static_cast<float>(engine::Screen::Width()), static_cast<float>(engine::Screen::Height())};
}

void AdaptBackground::OnUpdate() {
    const float width = static_cast<float>(engine::Screen::Width());
    const float height = static_cast<float>(engine::Screen::Height());
    if (std::fabs(width - screenSize.x) <= 0.01f && std::fabs(height - screenSize.y) <= 0.01f) return;
    Init();
    Adapt();
}

void AdaptBackground::Adapt() {
    const engine::Image* image = background.Get();
    const engine::Sprite* sprite = image != nullptr ? image->GetSprite() : nullptr;
    if (sprite == nullptr || sprite->GetTexture() == nullptr || rectTransform == nullptr) return;
    const auto& texture = *sprite->GetTexture();
    if (texture.Width() <= 0) return;
    const float r = static_cast<float>(texture.Height()) / static_cast<float>(texture.Width());
    const glm::vec2 screen = screenSize;
    const glm::vec2 size =
        r > screen.y / screen.x ? glm::vec2(screen.x, r * screen.x) : glm::vec2(screen.y / r, screen.y);
    rectTransform->SetSizeDelta(size);
    const glm::vec2 anchor = kAnchors[static_cast<int>(dock)];
    rectTransform->SetAnchorMin(anchor);
    rectTransform->SetAnchorMax(anchor);
    // From the anchor, half the size toward the middle: +w/2 at the left, -w/2 at the right, 0 centred.
    rectTransform->SetAnchoredPosition((glm::vec2(0.5f) - anchor) * size);
}

}  // namespace QV::NR
