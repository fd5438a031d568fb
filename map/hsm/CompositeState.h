/*
 * Passes the machine's calls on to at most one current sub-state, found by name in a map. Init
 * fills the map, OnEnter picks the default, OnStateChange swaps in another, and OnExit leaves and
 * clears the current one, so updates outside that span do nothing. Unknown names are logged
 * through the machine. The map shares ownership of the sub-states, while owner and machine are
 * plain borrowed pointers.
 */
#pragma once
// A state holding named sub-states, one of them current; entering it enters its default sub-state. Its
// hierarchical name is "Name::SubState...". Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map/hsm/HierarchicalStateMachine.h"
#include "map/hsm/IState.h"
#include "map/hsm/State.h"

namespace Velvane::StreamingMap {

namespace detail {
void LogStateInfo(const HierarchicalStateMachine* hsm, const std::string& message);
void LogStateError(const HierarchicalStateMachine* hsm, const std::string& message);
}  // namespace detail

// T is the owner's type; the class only stores that pointer, for derived states to use.
template <typename T>
class CompositeState : public IState {
  public:
    CompositeState(T* owner, HierarchicalStateMachine* hsm) : owner(owner), hsm(hsm) {}
    CompositeState(T* owner, HierarchicalStateMachine* hsm, std::string name)
        : name(std::move(name)), owner(owner), hsm(hsm) {}

    // Registers the sub-states by Name; enters nothing.
    void Init(const std::vector<std::shared_ptr<IState>>& states, const std::string& defaultStateName) {
        // Null entries are skipped, and a later state with the same name replaces the earlier one.
        for (const auto& state : states)
            if (state) nameDictionary.insert_or_assign(state->Name(), state);
        // Not checked here; a wrong name shows up as an error in OnEnter.
        defaultState = defaultStateName;
    }
    // The pointer is borrowed from the map and null for an unknown name.
    IState* GetStateByName(std::string_view stateName) const { return Find(stateName).get(); }
    static constexpr bool IsCompositeState() { return true; }
    const std::shared_ptr<IState>& CurrentState() const { return currentState; }

    std::string ToString() const override { return HierachicalName(); }
    void OnEnter() override {
        // With an unknown default this becomes null, and the composite stays without a sub-state
        // until OnStateChange sets one.
        currentState = Find(defaultState);
        if (!currentState) {
            detail::LogStateError(hsm, "Invalid state name: " + defaultState);
            return;
        }
        if (hsm && hsm->enableDebug)
            detail::LogStateInfo(hsm, "CompositeState::OnEnter " + currentState->ToString());
        currentState->OnEnter();
    }
    void OnExit() override {
        if (currentState) {
            currentState->OnExit();
            if (hsm && hsm->enableDebug)
                detail::LogStateInfo(hsm, "CompositeState::OnExit " + currentState->ToString());
        }
        // Cleared last, since the exit call and the log still need it. From here HierachicalName
        // gives only the composite's own name.
        currentState.reset();
    }
    void OnStateChange(const std::string& newState) final {
        std::shared_ptr<IState> next = Find(newState);
        if (!next) {
            // Looked up before leaving anything: the sub-state that was current stays.
            detail::LogStateError(hsm, "Invalid state name: " + newState);
            return;
        }
        // Naming the sub-state that is already current exits it and enters it again.
        if (currentState) currentState->OnExit();
        if (hsm && hsm->enableDebug)
            detail::LogStateInfo(hsm, "Change sub state from " +
                                          (currentState ? currentState->ToString() : "") + " to " +
                                          next->ToString());
        // Made current before it is entered, so its OnEnter already sees itself in CurrentState.
        currentState = std::move(next);
        currentState->OnEnter();
    }
    void Update() override {
        if (currentState) currentState->Update();
    }
    void FixedUpdate() override {
        if (currentState) currentState->FixedUpdate();
    }
    std::string Name() const final {
        // Taken from the dynamic type on first use and then kept, so the first call has to wait
        // until the derived object is fully constructed.
        if (name.empty()) name = detail::SimpleClassName(typeid(*this));
        return name;
    }
    std::string HierachicalName() const final {
        if (!currentState) return Name();
        // Recurses through nested composites, one "::" per level.
        return Name() + "::" + currentState->HierachicalName();
    }
    IState* FindSubState(std::string_view stateName) const final { return GetStateByName(stateName); }

    // The composite's share of the sub-state; none when unknown.
    std::shared_ptr<IState> Find(std::string_view stateName) const {
        const auto it = nameDictionary.find(stateName);
        return it == nameDictionary.end() ? nullptr : it->second;
    }

  protected:
    mutable std::string name;
    T* owner;                       // outlives the state
    HierarchicalStateMachine* hsm;  // outlives its calls
    // The transparent comparison lets Find look up a string_view without building a string.
    std::map<std::string, std::shared_ptr<IState>, std::less<>> nameDictionary;
    std::string defaultState;
    std::shared_ptr<IState> currentState;
};

}  // namespace Velvane::StreamingMap
