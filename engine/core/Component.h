#pragma once
// A behaviour attached to a node, with the moments the frame loop calls.

#include <cstdint>
#include <type_traits>
#include <vector>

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
}  // namespace detail

class Component : public Object {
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
    uint32_t frameSlot_ = 0;                           // place in the world's frame list, kept by World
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
}  // namespace detail

}  // namespace engine
