#pragma once
// The frame loop: fixed steps from an accumulator, starts, updates, routines, late updates, destruction.

#include <memory>

#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

class WebRequestWorker;

class Player {
  public:
    // Becomes the current player (one at a time); the previous one is restored on destruction.
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    static Player* Current();

    World& GetWorld() { return world_; }
    RoutineScheduler& Routines() { return routines_; }
    // The worker of this loop's web requests, made on first use. Finished requests complete at the start of
    // each frame, before the fixed steps and updates.
    const std::shared_ptr<WebRequestWorker>& WebRequests();

    // Runs one frame of deltaSeconds of unscaled time.
    void RunFrame(double deltaSeconds);

    // Application moments, sent to every live started component; quit also reaches live components that
    // have not started yet.
    void Pause(bool paused);
    void Focus(bool focused);
    void Quit();

  private:
    Player* previous_ = nullptr;
    RoutineScheduler* previousScheduler_ = nullptr;
    // Before the routines and the world: stopped and joined after them, once the requests they hold are gone.
    std::shared_ptr<WebRequestWorker> webRequests_;
    RoutineScheduler routines_;  // declared before the world: the world's teardown stops routines
    World world_;
};

}  // namespace engine
