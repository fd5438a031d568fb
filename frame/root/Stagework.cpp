#include "frame/root/Stagework.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/core/Time.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/StageworkEntry.h"

namespace QVFramework {

Stagework::Stagework() = default;

Stagework::~Stagework() = default;

void Stagework::AddStartupRegistration(StartupRegistration registration) {
    if (registration == nullptr || std::find(startupRegistrations.begin(), startupRegistrations.end(),
                                             registration) != startupRegistrations.end())
        return;
    startupRegistrations.push_back(registration);
    if (running != nullptr) registration(*running);
}

void Stagework::Init() {
    if (init) throw StageworkException("Already created Stagework Manager,Please confirm use this correct");
    init = true;
    active_ = true;
    running = this;
    // By index: a registration may add another.
    for (size_t i = 0; i < startupRegistrations.size(); ++i) startupRegistrations[i](*this);
}

void Stagework::Release() {
    // A root whose Init failed shares the module list with the real one: it must not shut that down.
    if (!active_) return;
    running = nullptr;
    {
        std::vector<detail::StageworkRegistry<IStageworkComponent>::Entry> components =
            updatersContainer.TakeAll();
        // A component shut down by a release and not dropped yet is not shut down a second time.
        for (auto& entry : components)
            if (!entry.shutDown) entry.item->Shutdown();
    }
    lateUpdatersContainer.TakeAll();
    StageworkEntry::Shutdown();
}

void Stagework::ReleaseType(std::type_index type) {
    if (!updatersContainer.IsPending(type)) {
        // Marked first: a component whose Shutdown releases itself again, or throws, is still shut down once.
        updatersContainer.MarkPending(type);
        if (auto* entry = updatersContainer.FindEntry(type)) {
            entry->shutDown = true;
            IStageworkComponent* component = entry->item;
            component->Shutdown();
        }
    }
    lateUpdatersContainer.MarkPending(type);
}

void Stagework::OnUpdate() {
    if (!active_) return;
    updatersContainer.DropPending();
    const auto elapseSeconds = static_cast<float>(engine::Time::DeltaTime());
    const auto realElapseSeconds = static_cast<float>(engine::Time::UnscaledDeltaTime());
    // An exception from here on ends the pass, drain included; the engine reports it.
    StageworkEntry::Update(elapseSeconds, realElapseSeconds);
    // Components registered during this walk go behind the count taken here, so they start next pass.
    const std::size_t count = updatersContainer.Count();
    for (std::size_t i = 0; i < count && i < updatersContainer.Count(); ++i)
        updatersContainer.At(i)->Update(elapseSeconds, realElapseSeconds);
    threadModule.Update(elapseSeconds, realElapseSeconds);
}

void Stagework::OnLateStep() {
    if (!active_) return;
    lateUpdatersContainer.DropPending();
    const std::size_t count = lateUpdatersContainer.Count();
    for (std::size_t i = 0; i < count && i < lateUpdatersContainer.Count(); ++i)
        lateUpdatersContainer.At(i)->LateUpdate();
}

}  // namespace QVFramework
