#pragma once
// One state of the hierarchical state machine: plain or composite (holding named sub-states addressed as
// "Parent::Child"). Main thread only.

#include <string>
#include <string_view>

namespace Velvane::StreamingMap {

class IState {
  public:
    virtual ~IState() = default;

    virtual void OnEnter() = 0;
    virtual void OnExit() = 0;
    // Change to the named sub-state; composite states only (a plain state throws std::logic_error).
    virtual void OnStateChange(const std::string& newState) = 0;
    virtual void Update() = 0;
    // Fixed-step work; the machine itself never calls it.
    virtual void FixedUpdate() = 0;
    // The state's own name.
    virtual std::string Name() const = 0;
    // The name with the current sub-state path ("Menu::Open").
    virtual std::string HierachicalName() const = 0;
    // How the machine prints the state in its messages.
    virtual std::string ToString() const = 0;

    // The sub-state of that name; none for a plain state. Lets the machine check a whole path before it
    // leaves anything.
    virtual IState* FindSubState(std::string_view /*name*/) const { return nullptr; }
};

}  // namespace Velvane::StreamingMap
