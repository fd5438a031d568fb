#pragma once
// A machine of named top-level states with deferred changes: a request made in one frame is applied at the
// start of the next Update. Names are "State" or "Composite::SubState". Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "map/hsm/IState.h"

namespace Velvane::StreamingMap {

class HierarchicalStateMachine {
  public:
    using StateChangedHandler = std::function<void(const std::string& previous, const std::string& current)>;

    HierarchicalStateMachine(bool enableDebug, engine::Object* owner);

    // Registers the states by Name and changes to defaultState at once. The machine shares the states.
    void Init(const std::vector<std::shared_ptr<IState>>& states, const std::string& defaultState);
    // Requested changes wait for the next Update. A request made with overwriteFlag false holds until then
    // and every later one is refused; one made with true may be replaced.
    void ChangeState(const std::string& stateName, bool overwriteFlag);
    // Changes at once and forgets what was pending.
    void ForceChangeState(const std::string& stateName);
    void CleanPendingState();
    void Update();

    std::shared_ptr<IState> GetStateByName(std::string_view name) const;
    // Whether the current top-level state's Name is one of the names (sub-state paths never match).
    bool In(std::initializer_list<std::string_view> names) const;
    bool In(const std::vector<std::string>& names) const;

    const std::shared_ptr<IState>& CurrentState() const { return currentState_; }
    const std::shared_ptr<IState>& PreviousState() const { return previousState_; }
    // "" when there is none.
    std::string CurrentStateName() const;
    std::string PreviousStateName() const;
    // "" when nothing is pending.
    const std::string& PendingStateChange() const { return pendingStateChange_; }

    // Raised after every change with the previous and the current hierarchical name ("" for none). Returns
    // an id for RemoveStateChanged.
    int AddStateChanged(StateChangedHandler handler);
    void RemoveStateChanged(int id);

    bool enableDebug;
    engine::Ref<engine::Object> owner;  // context of the machine's messages

  private:
    void ChangeTo(const std::string& name);
    void Error(const std::string& message) const;

    std::shared_ptr<IState> currentState_;
    std::shared_ptr<IState> previousState_;
    std::map<std::string, std::shared_ptr<IState>, std::less<>> nameDictionary_;
    std::string pendingStateChange_;
    bool hasPending_ = false;
    bool currentOverwriteFlag_ = true;
    std::vector<std::pair<int, StateChangedHandler>> stateChanged_;
    int nextHandlerId_ = 1;
};

}  // namespace Velvane::StreamingMap
