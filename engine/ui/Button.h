#pragma once
// A clickable button of the interface toolkit: an interactable flag and the listeners of its click.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {

// Listeners called in the order they were added. Main thread only.
class ClickEvent {
  public:
    using Listener = std::function<void()>;

    // Returns an id for RemoveListener.
    int AddListener(Listener listener);
    bool RemoveListener(int id);
    void RemoveAllListeners() { listeners_.clear(); }
    size_t ListenerCount() const { return listeners_.size(); }

    // Calls the listeners registered when the call starts: one added or removed by a listener counts from
    // the next call. A listener that throws is logged as an exception and the others still run.
    void Invoke();

  private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

class Button : public Component {
  public:
    bool interactable = true;
    ClickEvent onClick;  // not serialised: listeners are wired by code

    // A click as the user makes it: runs the listeners only when the button is interactable and active and
    // enabled. Returns whether it ran them. onClick.Invoke() calls them regardless.
    bool Click();
};

QV_DESCRIBE(Button, interactable)

}  // namespace engine
