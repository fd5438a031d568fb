/*
 * Runs one named state at a time and holds at most one pending change. ChangeState only records a
 * request; the next Update carries it out, exiting the old state and entering the new one, and
 * then updates the current state in the same call. Init and ForceChangeState switch at once. A
 * name is "A" or "A::B", where B is passed to state A as its sub-state. Handlers are told once a
 * change is complete. Bad names are logged and change nothing.
 */
#include "map/hsm/HierarchicalStateMachine.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/core/Log.h"
#include "map/hsm/State.h"

namespace Velvane::StreamingMap {

namespace detail {

std::string SimpleClassName(const std::type_info& type) {
    int status = 0;
    // The demangler returns a buffer from malloc, so it is released with free. If it fails, the
    // raw type name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string full = status == 0 && demangled ? demangled.get() : type.name();
    // Template arguments go first: for "A::Box<B::C>" the search for the last "::" would otherwise
    // stop inside them and leave "C>" instead of "Box".
    if (const auto angle = full.find('<'); angle != std::string::npos) full.erase(angle);
    if (const auto colon = full.rfind("::"); colon != std::string::npos) full.erase(0, colon + 2);
    return full;
}

void LogStateInfo(const HierarchicalStateMachine* hsm, const std::string& message) {
    engine::Log::Write(engine::LogType::Log, message, hsm ? hsm->owner.Get() : nullptr);
}

void LogStateError(const HierarchicalStateMachine* hsm, const std::string& message) {
    engine::Log::Write(engine::LogType::Error, message, hsm ? hsm->owner.Get() : nullptr);
}

}  // namespace detail

namespace {

// The pieces of "A::B", empty ones dropped ("::Walk" is "Walk").
std::vector<std::string> SplitName(const std::string& name) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // Equality is allowed because a trailing "::" leaves start at the end; that pass adds nothing
    // and stops. "Move::Walk" yields "Move" from 0 to 4, then "Walk" from 6.
    while (start <= name.size()) {
        const size_t at = name.find("::", start);
        const size_t end = at == std::string::npos ? name.size() : at;
        if (end > start) pieces.push_back(name.substr(start, end - start));
        if (at == std::string::npos) break;
        start = at + 2;
    }
    return pieces;
}

// Shared by both In overloads, whichever string type the names come as.
template <typename Names>
bool Holds(const Names& names, const std::string& current) {
    for (const auto& name : names)
        if (name == current) return true;
    return false;
}

std::string Printed(const std::shared_ptr<IState>& state) {
    return state ? state->ToString() : std::string();
}

}  // namespace

HierarchicalStateMachine::HierarchicalStateMachine(bool enableDebug, engine::Object* owner)
    : enableDebug(enableDebug), owner(owner) {}

// Enters the default state before returning, so handlers added earlier already hear of it.
void HierarchicalStateMachine::Init(const std::vector<std::shared_ptr<IState>>& states,
                                    const std::string& defaultState) {
    for (const auto& state : states) {
        if (!state) continue;
        // A duplicate is reported, yet the later state still replaces the earlier one.
        auto [it, added] = nameDictionary_.insert_or_assign(state->Name(), state);
        if (!added) Error("Duplicate state name: " + it->first);
    }
    ChangeTo(defaultState);
}

// A pending request made with overwriteFlag false blocks later ones until Update: after A with
// false, a request for B is dropped. After A with true, B replaces it and brings its own flag. The
// name is not checked until the change is carried out.
void HierarchicalStateMachine::ChangeState(const std::string& stateName, bool overwriteFlag) {
    if (!currentOverwriteFlag_ && hasPending_) {
        if (enableDebug)
            engine::Log::Write(engine::LogType::Warning,
                               "Reject state changing from " + pendingStateChange_ + " to " + stateName,
                               owner.Get());
        return;
    }
    if (hasPending_ && enableDebug)
        engine::Log::Write(engine::LogType::Warning,
                           "ChangeState will replace state " + pendingStateChange_ + " with " + stateName,
                           owner.Get());
    pendingStateChange_ = stateName;
    hasPending_ = true;
    currentOverwriteFlag_ = overwriteFlag;
}

void HierarchicalStateMachine::ForceChangeState(const std::string& stateName) {
    ChangeTo(stateName);
    // Cleaning after the change drops both an older request and any made by the states or handlers
    // during it.
    CleanPendingState();
}

void HierarchicalStateMachine::CleanPendingState() {
    pendingStateChange_.clear();
    hasPending_ = false;
    currentOverwriteFlag_ = true;
}

void HierarchicalStateMachine::Update() {
    if (hasPending_) {
        // Cleared first: the change may itself request the next one.
        const std::string name = std::move(pendingStateChange_);
        // A moved-from string has no specified content, so it is emptied explicitly.
        pendingStateChange_.clear();
        hasPending_ = false;
        ChangeTo(name);
    }
    currentOverwriteFlag_ = true;
    // Updates the state just entered, if there was a change. A ChangeState call made in here waits
    // for the next Update.
    if (currentState_) currentState_->Update();
}

std::shared_ptr<IState> HierarchicalStateMachine::GetStateByName(std::string_view name) const {
    const auto it = nameDictionary_.find(name);
    return it == nameDictionary_.end() ? nullptr : it->second;
}

// Compares only the top-level name: in "Move::Walk" this holds for "Move" but not for "Walk".
// Without a current state it is false.
bool HierarchicalStateMachine::In(std::initializer_list<std::string_view> names) const {
    return currentState_ && Holds(names, currentState_->Name());
}

bool HierarchicalStateMachine::In(const std::vector<std::string>& names) const {
    return currentState_ && Holds(names, currentState_->Name());
}

std::string HierarchicalStateMachine::CurrentStateName() const {
    return currentState_ ? currentState_->HierachicalName() : std::string();
}

// Built when asked, not at the time of the change: a composite that has exited has dropped its
// sub-state and gives just its own name.
std::string HierarchicalStateMachine::PreviousStateName() const {
    return previousState_ ? previousState_->HierachicalName() : std::string();
}

// An empty handler is not stored but still uses up an id, and removing that id later does nothing.
int HierarchicalStateMachine::AddStateChanged(StateChangedHandler handler) {
    const int id = nextHandlerId_++;
    if (handler) stateChanged_.emplace_back(id, std::move(handler));
    return id;
}

void HierarchicalStateMachine::RemoveStateChanged(int id) {
    std::erase_if(stateChanged_, [id](const auto& entry) { return entry.first == id; });
}

void HierarchicalStateMachine::Error(const std::string& message) const {
    detail::LogStateError(this, message);
}

// Every name is checked whole before anything is left, so a bad name leaves the machine where it was.
void HierarchicalStateMachine::ChangeTo(const std::string& name) {
    const std::vector<std::string> pieces = SplitName(name);
    // One level of nesting at most: "A::B::C" is refused, as are "" and "::".
    if (pieces.empty() || pieces.size() > 2) {
        Error("Invalid state name: " + name);
        return;
    }
    const auto found = nameDictionary_.find(pieces[0]);
    if (found == nameDictionary_.end()) {
        Error("Invalid state name: " + pieces[0]);
        return;
    }
    std::shared_ptr<IState> next = found->second;
    // Asked here because OnStateChange would notice an unknown sub-state only after the old state
    // had been left.
    if (pieces.size() == 2 && next->FindSubState(pieces[1]) == nullptr) {
        Error("Invalid state name: " + pieces[1]);
        return;
    }

    previousState_ = currentState_;
    if (pieces.size() == 1) {
        // Changing to the state that is already current exits and re-enters it.
        if (currentState_) currentState_->OnExit();
        if (enableDebug)
            engine::Log::Write(engine::LogType::Log,
                               "Change state from " + Printed(currentState_) + " to " + next->ToString(),
                               owner.Get());
        currentState_ = std::move(next);
        currentState_->OnEnter();
    } else {
        // Inside the same composite only the sub-state changes. Coming from elsewhere, the
        // composite's own OnEnter is not called, so its default sub-state is not entered before
        // the requested one.
        if (currentState_ != next) {
            if (currentState_) currentState_->OnExit();
            engine::Log::Write(engine::LogType::Warning,
                               "Transfer to internal state" + (currentState_ ? currentState_->Name() : ""),
                               owner.Get());
            currentState_ = next;
        }
        next->OnStateChange(pieces[1]);
    }

    // The names are built only if someone listens.
    if (stateChanged_.empty()) return;
    const std::string previous = previousState_ ? previousState_->HierachicalName() : std::string();
    const std::string current = currentState_->HierachicalName();
    // A copy: a handler may add or remove handlers.
    const auto handlers = stateChanged_;
    // A handler removed by another one during this round is still called in it.
    for (const auto& [id, handler] : handlers) handler(previous, current);
}

}  // namespace Velvane::StreamingMap
