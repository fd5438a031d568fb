#pragma once
// A behaviour attached to a node, with the moments the frame loop calls.

#include <array>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/BlockPool.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class Node;
class Transform;
class Player;

// The per-frame moments. The frame loop calls each one only on components whose type overrides it.
enum class FrameMoment : uint8_t { FixedStep, Update, LateStep };
inline constexpr size_t kFrameMomentCount = 3;

namespace detail {
constexpr uint8_t MomentBit(FrameMoment m) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(m));
}
inline constexpr uint8_t kAllFrameMoments = (1u << kFrameMomentCount) - 1;
template <typename T>
constexpr uint8_t FrameMomentsOf();
// An entry of the frame loop's list of a moment: the component while it runs the moment, null otherwise, and
// how to call its type's override. The call runs the entries from `from` up to `end` for as long as they are
// of its type and returns where it stopped, so consecutive components of one type cost one direct call each.
struct MomentEntry;
using MomentRun = size_t (*)(const std::vector<MomentEntry>& list, size_t from, size_t end);
struct MomentEntry {
    Component* component = nullptr;
    MomentRun run = nullptr;
};
using MomentRuns = std::array<MomentRun, kFrameMomentCount>;

// Calls a moment, logging an exception thrown out of it and going on.
void LogMomentException(const Component* component, const char* what);
template <typename Call>
void GuardMoment(const Component* component, Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        LogMomentException(component, e.what());
    } catch (...) {
        LogMomentException(component, "unknown exception");
    }
}
}  // namespace detail

class Component : public Object, public detail::PooledAllocation {
  public:
    Component();
    ~Component() override;

    Node* GetNode() const { return node_; }
    Transform& GetTransform() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on an active node, and created: the moments run.
    bool IsActiveAndEnabled() const { return live_; }
    bool HasStarted() const { return started_; }

    // This component as T, or null. A final T costs one compare with the type recorded when the component
    // was added, which walks over many components (sorting passes, lookups by type) rely on.
    template <typename T>
    T* As() const {
        if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>)
            return exactType_ == &typeid(T) ? static_cast<T*>(const_cast<Component*>(this)) : nullptr;
        else
            return dynamic_cast<T*>(const_cast<Component*>(this));
    }

    // Routines hosted by this component. The first step runs inside StartRoutine.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    // Stops every routine of this host; routines started afterwards run on.
    void StopAllRoutines();

    // Moments. Creation runs inside the call that adds the component (or at the node's first activation).
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnFixedStep() {}
    virtual void OnLateStep() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnPause(bool /*paused*/) {}
    virtual void OnFocus(bool /*focused*/) {}
    virtual void OnQuit() {}

  private:
    friend class Node;
    friend class Player;
    friend class World;

    void Attach(Node* node);
    void RefreshLive();       // runs create/enable/disable as the live state changes
    void SetLive(bool live);  // keeps the world's frame list in step
    void Teardown();          // disable if live, then destroy; once

    Node* node_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool live_ = false;
    bool tornDown_ = false;
    bool pendingDestroy_ = false;
    uint8_t frameMoments_ = detail::kAllFrameMoments;  // narrowed by Node::AddComponent<T> from the type
    // Set by Node::AddComponent<T> to T's; otherwise the calls go through the vtable.
    const detail::MomentRuns* momentRuns_;
    const std::type_info* exactType_ = nullptr;  // set by Node::AddComponentObject
    // Places in the world's frame lists, kept by World: the list of all, and one per moment in frameMoments_.
    uint32_t frameSlot_ = 0;
    uint32_t momentSlots_[kFrameMomentCount] = {};
};

namespace detail {
// A moment counts as not overridden only when T's member of that name is provably Component's own: then
// &T::OnUpdate has the type void (Component::*)(). An override (in T or a base between), a protected one or
// an overload set makes the expression differ or fail, and the moment is kept.
template <typename T>
constexpr uint8_t FrameMomentsOf() {
    using Own = void (Component::*)();
    uint8_t moments = kAllFrameMoments;
    if constexpr (requires { requires std::is_same_v<decltype(&T::OnFixedStep), Own>; })
        moments &= static_cast<uint8_t>(~MomentBit(FrameMoment::FixedStep));
    if constexpr (requires { requires std::is_same_v<decltype(&T::OnUpdate), Own>; })
        moments &= static_cast<uint8_t>(~MomentBit(FrameMoment::Update));
    if constexpr (requires { requires std::is_same_v<decltype(&T::OnLateStep), Own>; })
        moments &= static_cast<uint8_t>(~MomentBit(FrameMoment::LateStep));
    return moments;
}

// T is the component's own type (Node::AddComponent<T> made it), so the qualified call reaches the override a
// virtual call would, directly: the frame loop reads no component's vtable and touches no component memory
// before the moment's body does. A moment T hides from here (a protected override), a type reached only
// through a virtual base, and a component whose type is not known (Component) go through the vtable.
template <typename T, FrameMoment M>
void CallMoment(Component* component) {
    constexpr bool known = !std::is_same_v<T, Component> && requires(Component * c) {
        static_cast<T*>(c);
    };
    if constexpr (M == FrameMoment::FixedStep) {
        if constexpr (known && requires(T * t) { t->T::OnFixedStep(); })
            static_cast<T*>(component)->T::OnFixedStep();
        else
            component->OnFixedStep();
    } else if constexpr (M == FrameMoment::Update) {
        if constexpr (known && requires(T * t) { t->T::OnUpdate(); })
            static_cast<T*>(component)->T::OnUpdate();
        else
            component->OnUpdate();
    } else {
        if constexpr (known && requires(T * t) { t->T::OnLateStep(); })
            static_cast<T*>(component)->T::OnLateStep();
        else
            component->OnLateStep();
    }
}
// Called for the entry at `from`, which is of type T.
template <typename T, FrameMoment M>
size_t RunMoment(const std::vector<MomentEntry>& list, size_t from, size_t end) {
    const MomentRun own = list[from].run;
    // One taken branch per entry besides the call, as in a plain loop: the loop is laid out for a long run of
    // live components.
    for (;;) {
        // Read each time: a moment may grow the list, which moves it.
        Component* component = list[from].component;
        if (component != nullptr) [[likely]]
            GuardMoment(component, [&] { CallMoment<T, M>(component); });
        if (++from == end) [[unlikely]]
            return from;
        if (list[from].run != own) [[unlikely]]
            return from;
    }
}
template <typename T>
inline constexpr MomentRuns kMomentRunsOf = {&RunMoment<T, FrameMoment::FixedStep>,
                                             &RunMoment<T, FrameMoment::Update>,
                                             &RunMoment<T, FrameMoment::LateStep>};
}  // namespace detail

}  // namespace engine
