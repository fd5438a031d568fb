// How scripts see the state machine: the machine itself, and plain and composite states whose moments are
// the functions of a script table (OnEnter, OnExit, Update, FixedUpdate, each called with the table).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "map/hsm/CompositeState.h"
#include "map/hsm/HierarchicalStateMachine.h"
#include "map/hsm/State.h"
#include "map/wrap_Map.h"

namespace Velvane::StreamingMap::detail {

// What scripts pass first to In: one name or an array of names.
struct NameOrNames {
    // Holds one entry for a plain string or the entries of the script's array; an empty array adds
    // no name.
    std::vector<std::string> names;
};

// Calls the moment of that name on the script's table, when it has one.
inline void CallMoment(const binding::LuaTable& handlers, std::string_view moment) {
    // A state made without a table is allowed: its moments do nothing.
    if (!handlers) return;
    // The function is looked up at each call rather than kept, so a script may add or replace a
    // handler while the state is in use. Passing the table as the argument lets function
    // t:OnEnter() receive it as self.
    if (binding::LuaFunction fn = handlers.GetFunction(moment)) fn.Call<void>(handlers);
}

// The machine calls the virtual moments and each one forwards to the table's function of the same
// name.
class ScriptState final : public State<engine::Object> {
  public:
    // The owner is null, so code added here must not use it. The name should not be empty:
    // State::Name replaces an empty one with the run-time class name, which is the same for every
    // plain script state.
    ScriptState(HierarchicalStateMachine* hsm, std::string name, binding::LuaTable handlers)
        : State(nullptr, hsm, std::move(name)), handlers_(std::move(handlers)) {}
    void OnEnter() override { CallMoment(handlers_, "OnEnter"); }
    void OnExit() override { CallMoment(handlers_, "OnExit"); }
    void Update() override { CallMoment(handlers_, "Update"); }
    void FixedUpdate() override { CallMoment(handlers_, "FixedUpdate"); }

  private:
    binding::LuaTable handlers_;
};

// In OnEnter, OnExit and Update the base version runs first and the script function second, so a
// handler sees what the base has already done, on exit as well as on entry. Without the base call
// the composite's own work for that moment would be lost.
class ScriptCompositeState final : public CompositeState<engine::Object> {
  public:
    ScriptCompositeState(HierarchicalStateMachine* hsm, std::string name, binding::LuaTable handlers)
        : CompositeState(nullptr, hsm, std::move(name)), handlers_(std::move(handlers)) {}
    void OnEnter() override {
        CompositeState::OnEnter();
        CallMoment(handlers_, "OnEnter");
    }
    void OnExit() override {
        CompositeState::OnExit();
        CallMoment(handlers_, "OnExit");
    }
    void Update() override {
        CompositeState::Update();
        CallMoment(handlers_, "Update");
    }

  private:
    binding::LuaTable handlers_;
};

}  // namespace Velvane::StreamingMap::detail

// Must stand before WrapStateMachine, whose In binding takes NameOrNames, because a specialization
// has to be declared before its first use.
template <>
struct binding::Stack<Velvane::StreamingMap::detail::NameOrNames> {
    static Velvane::StreamingMap::detail::NameOrNames Get(lua_State* L, int index) {
        Velvane::StreamingMap::detail::NameOrNames out;
        // lua_type tests the actual type, so a number is refused here, although lua_isstring would
        // accept one.
        if (lua_type(L, index) == LUA_TSTRING)
            out.names.push_back(Stack<std::string>::Get(L, index));
        else if (lua_type(L, index) == LUA_TTABLE)
            out.names = Stack<std::vector<std::string>>::Get(L, index);
        else
            detail::ThrowTypeError(L, index, "state name or array of names");
        return out;
    }
};

namespace QV {

void WrapStateMachine(binding::LuaEnv& env) {
    using namespace Velvane::StreamingMap;
    using HSM = HierarchicalStateMachine;
    using States = std::vector<std::shared_ptr<IState>>;
    using Opt = std::optional<std::string>;
    binding::ClassBinder<IState>(env, "Velvane.StreamingMap.IState")
        .Property("Name", &IState::Name)
        .Property("HierachicalName", &IState::HierachicalName)
        .Method("ToString", &IState::ToString)
        .Method("OnEnter", &IState::OnEnter)
        .Method("OnExit", &IState::OnExit)
        .Method("OnStateChange", &IState::OnStateChange)
        .Method("Update", &IState::Update)
        .Method("FixedUpdate", &IState::FixedUpdate);
    binding::ClassBinder<detail::ScriptState>(env, "Velvane.StreamingMap.State")
        .Base<IState>()
        .StaticFunction("New", [](std::shared_ptr<HSM> hsm, std::string name, binding::LuaTable handlers) {
            // The state gets a bare pointer: the machine shares ownership of its states, so a
            // shared pointer back would form a cycle that keeps both alive. The machine must
            // therefore outlive the calls made on the state.
            return std::make_shared<detail::ScriptState>(hsm.get(), std::move(name), std::move(handlers));
        });
    binding::ClassBinder<detail::ScriptCompositeState>(env, "Velvane.StreamingMap.CompositeState")
        .Base<IState>()
        .StaticFunction("New",
                        [](std::shared_ptr<HSM> hsm, std::string name, binding::LuaTable handlers) {
                            return std::make_shared<detail::ScriptCompositeState>(hsm.get(), std::move(name),
                                                                                  std::move(handlers));
                        })
        .Method("Init", [](detail::ScriptCompositeState& s, const States& states,
                           const std::string& defaultState) { s.Init(states, defaultState); })
        .Method("GetStateByName",
                [](const detail::ScriptCompositeState& s, const std::string& name) { return s.Find(name); })
        .Property("IsCompositeState", [](const detail::ScriptCompositeState&) { return true; })
        .Property("CurrentState", [](const detail::ScriptCompositeState& s) { return s.CurrentState(); });
    // The lambdas for CurrentState and PreviousState return a shared_ptr by value, so a state
    // handed to a script stays alive even after the machine has moved on.
    binding::ClassBinder<HSM>(env, "Velvane.StreamingMap.HierarchicalStateMachine")
        .Constructor<bool, engine::Object*>()
        .Property("enableDebug", &HSM::enableDebug)
        .Property("owner", [](const HSM& h) { return h.owner.Get(); })
        .Method("Init", &HSM::Init)
        .Method("ChangeState", &HSM::ChangeState)
        .Method("ForceChangeState", &HSM::ForceChangeState)
        .Method("CleanPendingState", &HSM::CleanPendingState)
        .Method("Update", &HSM::Update)
        .Method("GetStateByName",
                [](const HSM& h, const std::string& name) { return h.GetStateByName(name); })
        .Method("In",
                [](const HSM& h, const detail::NameOrNames& first, Opt b, Opt c, Opt d, Opt e) {
                    // The list is copied because first is const. In({"A", "B"}, "C") ends up
                    // testing A, B and C, and an absent optional argument is skipped wherever it
                    // stands.
                    std::vector<std::string> names = first.names;
                    for (Opt* more : {&b, &c, &d, &e})
                        if (*more) names.push_back(**more);
                    return h.In(names);
                })
        .Property("CurrentState", [](const HSM& h) { return h.CurrentState(); })
        .Property("PreviousState", [](const HSM& h) { return h.PreviousState(); })
        .Property("CurrentStateName", &HSM::CurrentStateName)
        .Property("PreviousStateName", &HSM::PreviousStateName)
        .Method("AddStateChanged",
                [](HSM& h, std::function<void(std::string, std::string)> fn) {
                    // The wrapper owns the script function for as long as the machine holds the
                    // handler. RemoveStateChanged takes nothing but the returned id, so a script
                    // that wants to unsubscribe must keep it.
                    return h.AddStateChanged(
                        [fn = std::move(fn)](const std::string& a, const std::string& b) { fn(a, b); });
                })
        .Method("RemoveStateChanged", &HSM::RemoveStateChanged);
}

}  // namespace QV
