#pragma once
// A plain state of the machine, owned by an object of type T; derived states override OnEnter, OnExit,
// Update and FixedUpdate. Main thread only.

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "map/hsm/IState.h"

namespace Velvane::StreamingMap {

class HierarchicalStateMachine;

namespace detail {
// The simple name of a run-time class: no namespace, no template arguments.
std::string SimpleClassName(const std::type_info& type);
}  // namespace detail

template <typename T>
class State : public IState {
  public:
    // Named after the object's own run-time class.
    State(T* owner, HierarchicalStateMachine* hsm) : owner(owner), hsm(hsm) {}
    State(T* owner, HierarchicalStateMachine* hsm, std::string name)
        : name(std::move(name)), owner(owner), hsm(hsm) {}

    std::string ToString() const override { return Name(); }
    void OnEnter() override {}
    void OnExit() override {}
    void OnStateChange(const std::string& /*newState*/) final {
        throw std::logic_error("a plain state has no sub-states");
    }
    void Update() override {}
    void FixedUpdate() override {}
    std::string Name() const final {
        if (name.empty()) name = detail::SimpleClassName(typeid(*this));
        return name;
    }
    std::string HierachicalName() const final { return Name(); }

  protected:
    // Empty until first read when the class names the state (the run-time class is known only then).
    mutable std::string name;
    T* owner;                       // outlives the state
    HierarchicalStateMachine* hsm;  // the machine the state belongs to; outlives its calls
};

}  // namespace Velvane::StreamingMap
