#include "frame/root/EngineThreadModule.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/core/Log.h"

namespace QVFramework {

EngineThreadModule::EngineThreadModule() : threadId(std::this_thread::get_id()) {}

EngineThreadModule::EngineThreadModule(std::thread::id owner) : threadId(owner) {}

EngineThreadModule::~EngineThreadModule() = default;

void EngineThreadModule::RunOnMainThread(Action runnable) {
    if (!runnable) return;
    if (std::this_thread::get_id() == threadId) {
        runnable();
        return;
    }
    Enqueue(std::move(runnable));
}

void EngineThreadModule::RunOnNextFrame(Action runnable) {
    if (!runnable) return;
    Enqueue(std::move(runnable));
}

void EngineThreadModule::Enqueue(Action&& runnable) {
    const std::lock_guard lock(mutex_);
    callbacks.push_back(std::move(runnable));
    // Written only on the change: producers then share the flag's cache line instead of taking turns owning
    // it.
    if (!callbacksPending.load(std::memory_order_relaxed))
        callbacksPending.store(true, std::memory_order_release);
}

void EngineThreadModule::Drain() {
    // The spare storage becomes the producers' list and the queued actions come out, so steady use allocates
    // nothing. A drain started by one of the actions finds the spare taken and starts from an empty one.
    std::vector<Action> batch = std::move(spare_);
    {
        const std::lock_guard lock(mutex_);
        batch.swap(callbacks);
        callbacksPending.store(false, std::memory_order_relaxed);
    }
    for (Action& action : batch) {
        try {
            action();
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("[EngineThreadModule] ") + e.what());
        } catch (...) {
            engine::Log::Exception("[EngineThreadModule] unknown exception");
        }
    }
    batch.clear();
    spare_ = std::move(batch);
}

}  // namespace QVFramework
