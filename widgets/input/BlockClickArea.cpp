/*
 * Edits a list of rectangles by object identity and tests screen points against it, fetching the
 * page camera anew for every test so that no stale one is kept. OnUpdate runs callbacks that may
 * change the list, and its loop is built around that.
 */
#include "widgets/input/BlockClickArea.h"

#include <algorithm>
#include <utility>

#include "engine/render/Rendering.h"
#include "engine/ui/Input.h"
#include "frame/facade/QVFacade.h"
#include "ui/page/PageManager.h"
#include "widgets/input/detail/ScreenRect.h"

namespace QV::NR {

namespace {
// The page camera through the facade's page manager; null when either is missing.
engine::Camera* ManagersPageCamera() {
    PageManager* pages = QVFacade::PageMgr();
    return pages != nullptr ? pages->GetUiCamera() : nullptr;
}
}  // namespace

void BlockClickArea::SetBlockArea(engine::Node* rect, std::function<void()> callback) {
    for (Blocker& b : blockers) {
        if (b.rect.Get() == rect) {
            b.callback = std::move(callback);
            return;
        }
    }
    blockers.push_back({engine::Ref<engine::Node>(rect), std::move(callback)});
}

void BlockClickArea::RemoveBlockArea(engine::Node* rect) {
    // Removes every entry with this object; null removes those whose reference reads null.
    std::erase_if(blockers, [rect](const Blocker& b) { return b.rect.Get() == rect; });
}

bool BlockClickArea::IsBlocked(glm::vec2 screenPosition) const {
    const engine::Camera* camera = ManagersPageCamera();
    if (camera == nullptr) return false;
    for (auto it = blockers.rbegin(); it != blockers.rend(); ++it)
        if (detail::ContainsScreenPoint(it->rect.Get(), screenPosition, camera)) return true;
    return false;
}

void BlockClickArea::OnUpdate() {
    if (!engine::Input::GetMouseButtonDown(0)) return;
    const engine::Camera* camera = ManagersPageCamera();
    if (camera == nullptr) return;
    const glm::vec2 pointer = engine::Input::MousePosition();
    // Backwards, reading the list again at each step: a callback may remove blockers.
    for (size_t i = blockers.size(); i-- > 0;) {
        // If the callback at index 2 of three removes two entries, index 1 is skipped and 0 comes
        // next.
        if (i >= blockers.size()) continue;
        const Blocker& b = blockers[i];
        if (!b.callback || detail::ContainsScreenPoint(b.rect.Get(), pointer, camera)) continue;
        // Copied because the callback may remove its own blocker, and the stored function with it,
        // while running.
        const std::function<void()> call = b.callback;
        call();
    }
}

}  // namespace QV::NR
