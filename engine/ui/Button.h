#pragma once
// A clickable button of the interface toolkit: an interactable flag and the listeners of its click, which the
// event system's click on the button's object runs.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/events/EventHandlers.h"

namespace engine {

// Runtime listeners called in the order they were added, after the persistent ones.
using ClickEvent = UIEvent<>;

class Button : public Component, public IPointerClickHandler {
  public:
    bool interactable = true;
    ClickEvent onClick;  // its template calls are serialised

    // A click as the user makes it: runs the listeners only when the button is interactable and active and
    // enabled. Returns whether it ran them. onClick.Invoke() calls them regardless.
    bool Click();
    // A click of the primary button; a canvas group above that is not interactable keeps it from the button.
    void OnPointerClick(PointerEventData& eventData) override;
};

QV_DESCRIBE(Button, interactable, onClick)

}  // namespace engine
