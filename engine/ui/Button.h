#pragma once
// A clickable button of the interface toolkit: an interactable flag and the listeners of its click.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/ui/UIEvent.h"

namespace engine {

// Runtime listeners called in the order they were added, after the persistent ones.
using ClickEvent = UIEvent<>;

class Button : public Component {
  public:
    bool interactable = true;
    ClickEvent onClick;  // its template calls are serialised

    // A click as the user makes it: runs the listeners only when the button is interactable and active and
    // enabled. Returns whether it ran them. onClick.Invoke() calls them regardless.
    bool Click();
};

QV_DESCRIBE(Button, interactable, onClick)

}  // namespace engine
