#include "engine/core/Player.h"

#include <cassert>

#include "engine/core/AsyncQueue.h"

namespace engine {

namespace {
Player* currentPlayer = nullptr;
// Tolerance for the fixed-step accumulator, so 0.04 s makes two 0.02 s steps despite rounding.
constexpr double kFixedStepEpsilon = 1e-9;

std::function<void(World&)>& RenderStep() {
    static std::function<void(World&)> step;
    return step;
}
}  // namespace

Player::Player() : previous_(currentPlayer), previousScheduler_(RoutineScheduler::Current()) {
    currentPlayer = this;
    RoutineScheduler::SetCurrent(&routines_);
    Time::Reset();
}

Player::~Player() {
    world_.DestroyAll();
    currentPlayer = previous_;
    RoutineScheduler::SetCurrent(previousScheduler_);
}

Player* Player::Current() {
    return currentPlayer;
}

void Player::RunFrame(double deltaSeconds) {
    detail::TimeState& t = detail::timeState;
    if (deltaSeconds < 0.0) deltaSeconds = 0.0;
    t.frameCount += 1;
    t.unscaledDeltaTime = deltaSeconds;
    t.unscaledTime += deltaSeconds;
    const double scaled = deltaSeconds * t.timeScale;

    // By index: a service's frame start may make another service.
    for (size_t i = 0; i < services_.size(); ++i) services_[i].second->BeginFrame();

    // Fixed steps follow scaled time; each sees the fixed delta as its frame delta.
    t.fixedAccumulator += scaled;
    if (t.fixedDeltaTime > 0.0) {
        t.inFixedStep = true;
        t.deltaTime = t.fixedDeltaTime;
        while (t.fixedAccumulator + kFixedStepEpsilon >= t.fixedDeltaTime) {
            t.fixedAccumulator -= t.fixedDeltaTime;
            t.fixedTime += t.fixedDeltaTime;
            world_.RunMoment(FrameMoment::FixedStep);
            for (size_t i = 0; i < services_.size(); ++i) services_[i].second->FixedStep();
        }
        if (t.fixedAccumulator < 0.0) t.fixedAccumulator = 0.0;
        t.inFixedStep = false;
    }

    t.deltaTime = scaled;
    t.time += scaled;

    // Asynchronous work started last frame completes before this frame's starts and updates see it.
    AsyncQueue::RunFrame();
    world_.RunStarts();
    world_.RunMoment(FrameMoment::Update);
    for (size_t i = 0; i < services_.size(); ++i) services_[i].second->AfterUpdate();
    routines_.ResumeAll();
    world_.RunMoment(FrameMoment::LateStep);
    if (const auto& step = RenderStep()) step(world_);
    routines_.ResumeEndOfFrame();
    world_.FlushDestroyed();
}

void Player::SetRenderStep(std::function<void(World&)> step) {
    RenderStep() = std::move(step);
}

void Player::Pause(bool paused) {
    world_.ForEachLive([paused](Component* c) { World::Guard(c, &Component::OnPause, paused); });
}

void Player::Focus(bool focused) {
    world_.ForEachLive([focused](Component* c) { World::Guard(c, &Component::OnFocus, focused); });
}

void Player::Quit() {
    world_.ForEachLive([](Component* c) { World::Guard(c, &Component::OnQuit); });
    // The application also closes on components made during the last frame, which have not started yet.
    world_.ForEachLiveNotStarted([](Component* c) { World::Guard(c, &Component::OnQuit); });
}

}  // namespace engine
