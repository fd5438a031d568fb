#pragma once
// A behaviour attached to a node, with the moments the frame loop calls.

#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {

class Node;
class Transform;
class Player;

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
    void RefreshLive();  // runs create/enable/disable as the live state changes
    void Teardown();     // disable if live, then destroy; once

    Node* node_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool live_ = false;
    bool tornDown_ = false;
    bool pendingDestroy_ = false;
};

}  // namespace engine
