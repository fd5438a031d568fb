/*
 * Drives a component's life moments from its flags and its node's activity. SetEnabled goes
 * through RefreshLive, which runs OnCreate once, then OnEnable or OnDisable when the live state
 * flips, and queues a component not yet started for its start. Teardown ends that cycle for good,
 * and the routine calls pass to the current RoutineScheduler.
 */
#include "engine/core/Component.h"

#include <cassert>

#include "engine/core/Node.h"
#include "engine/core/World.h"

namespace engine {

Component::Component() : momentRuns_(&detail::kMomentRunsOf<Component>) {}

Component::~Component() = default;

Transform& Component::GetTransform() const {
    assert(node_ != nullptr);
    return node_->GetTransform();
}

void Component::Attach(Node* node) {
    node_ = node;
    SetName(node->Name());
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (node_ != nullptr) ++node_->world_->treeVersion_;
    RefreshLive();
}

void Component::RefreshLive() {
    if (tornDown_ || node_ == nullptr) return;
    const bool shouldLive = node_->ActiveInHierarchy();
    if (shouldLive && !created_) {
        // Set before the call, so that a SetEnabled inside OnCreate, which re-enters here, does
        // not create twice.
        created_ = true;
        World::Guard(this, &Component::OnCreate);
        if (tornDown_) return;  // destroyed by its own creation moment
    }
    const bool live = shouldLive && enabled_ && created_;
    if (live == live_) return;
    SetLive(live);
    if (live) {
        World::Guard(this, &Component::OnEnable);
        if (!started_) node_->GetWorld().pendingStart_.emplace_back(this);
    } else {
        World::Guard(this, &Component::OnDisable);
    }
}

void Component::Teardown() {
    if (tornDown_) return;
    if (live_) {
        SetLive(false);
        World::Guard(this, &Component::OnDisable);
    }
    // From here on RefreshLive returns at once, so enabling inside OnDestroy cannot bring the
    // component back.
    tornDown_ = true;
    StopAllRoutines();
    // A component that never ran OnCreate, its node having stayed inactive, gets no OnDestroy
    // either.
    if (created_) World::Guard(this, &Component::OnDestroy);
}

void Component::SetLive(bool live) {
    live_ = live;
    node_->GetWorld().RefreshRunnable(this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    RoutineScheduler* scheduler = RoutineScheduler::Current();
    assert(scheduler != nullptr && "routines need a running Player");
    return scheduler->Start(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
    if (RoutineScheduler* scheduler = RoutineScheduler::Current()) scheduler->Stop(handle);
}

void Component::StopAllRoutines() {
    if (RoutineScheduler* scheduler = RoutineScheduler::Current()) scheduler->StopAll(this);
}

}  // namespace engine
