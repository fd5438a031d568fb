#include "engine/ui/Button.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/Log.h"

namespace engine {

int ClickEvent::AddListener(Listener listener) {
    const int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

bool ClickEvent::RemoveListener(int id) {
    const auto it =
        std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; });
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

void ClickEvent::Invoke() {
    // A copy: a listener may change the list or destroy the button (and this event with it).
    const std::vector<std::pair<int, Listener>> listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        if (!listener) continue;
        try {
            listener();
        } catch (const std::exception& e) {
            Log::Exception(std::string("Exception in click listener: ") + e.what());
        } catch (...) {
            Log::Exception("Exception in click listener: unknown exception");
        }
    }
}

bool Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    onClick.Invoke();
    return true;
}

}  // namespace engine
