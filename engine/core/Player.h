#pragma once
// The frame loop: fixed steps from an accumulator, starts, updates, routines, late updates, destruction.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

// A facility of a higher folder attached to one frame loop (the web worker, the tweens): made on first use,
// run at the start of each frame before the fixed steps and at its two step points, destroyed after the
// loop's world and routines, so what those hold of it is disposed of first.
class PlayerService {
  public:
    virtual ~PlayerService() = default;
    virtual void BeginFrame() {}
    // After each fixed step of the world, and after the world's update moment (before routines resume).
    virtual void FixedStep() {}
    virtual void AfterUpdate() {}
};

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
    // This loop's service of type T (a PlayerService made with no arguments), made on first use.
    template <typename T>
    std::shared_ptr<T> Service() {
        static const char key = 0;  // one address per type
        for (const auto& [k, service] : services_)
            if (k == &key) return std::static_pointer_cast<T>(service);
        auto made = std::make_shared<T>();
        services_.emplace_back(&key, made);
        return made;
    }

    // Runs one frame of deltaSeconds of unscaled time.
    void RunFrame(double deltaSeconds);

    // Application moments, sent to every live started component; quit also reaches live components that
    // have not started yet.
    void Pause(bool paused);
    void Focus(bool focused);
    void Quit();

    // Runs after the late step of every frame of every loop (the render pipeline installs it); empty: none.
    static void SetRenderStep(std::function<void(World&)> step);

  private:
    Player* previous_ = nullptr;
    RoutineScheduler* previousScheduler_ = nullptr;
    // Before the routines and the world: destroyed after them, once what they hold of a service is gone.
    std::vector<std::pair<const void*, std::shared_ptr<PlayerService>>> services_;
    RoutineScheduler routines_;  // declared before the world: the world's teardown stops routines
    World world_;
};

}  // namespace engine
