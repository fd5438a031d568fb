/*
 * Keeps one component per type name and rebuilds their values from the scene's volumes on each
 * update. An update first creates components for newly registered types, resets them all, sorts
 * the usable volumes by priority, then blends their overridden parameters in that order.
 * Components are reused between updates, so the values from one update last only until the next.
 */
#include "engine/render/VolumeStack.h"

#include <algorithm>
#include <utility>

#include "engine/core/Node.h"

namespace engine {

VolumeComponent& VolumeStack::Get(std::string_view typeName) {
    auto it = components_.find(typeName);
    if (it == components_.end()) {
        it = components_
                 .emplace(std::string(typeName), std::make_unique<VolumeComponent>(std::string(typeName)))
                 .first;
        // Being looked up does not make a component active; only a volume that contributes to it
        // does, in Update.
        it->second->active = false;
    }
    return *it->second;
}

const VolumeComponent* VolumeStack::Find(std::string_view typeName) const {
    const auto it = components_.find(typeName);
    return it == components_.end() ? nullptr : it->second.get();
}

void VolumeStack::Update(int volumeLayerMask, std::span<Volume* const> volumes) {
    if (VolumeComponent::RegisteredTypeCount() != registeredCount_) {
        for (const std::string& name : VolumeComponent::RegisteredTypes()) Get(name);
        registeredCount_ = VolumeComponent::RegisteredTypeCount();
    }
    for (auto& entry : components_) {
        entry.second->ResetToDefaults();
        entry.second->active = false;
    }

    order_.clear();
    for (Volume* volume : volumes) {
        if (volume == nullptr || !volume->IsActiveAndEnabled() || !volume->isGlobal || !volume->profile)
            continue;
        const int layer = volume->Layer();
        // The range test comes first because shifting by a negative or too large layer is
        // undefined.
        if (layer < 0 || layer >= 32 || (volumeLayerMask & (1 << layer)) == 0) continue;
        // Insertion by priority, stable, without a sort buffer.
        order_.push_back(volume);
        // Priorities arriving as 0, 5, 3 end as 0, 3, 5. The strict comparison keeps equal
        // priorities in their incoming order, so the later one blends last.
        for (size_t j = order_.size() - 1; j > 0 && order_[j]->priority < order_[j - 1]->priority; --j)
            std::swap(order_[j], order_[j - 1]);
    }

    for (Volume* volume : order_) {
        const float weight = std::clamp(volume->weight, 0.0f, 1.0f);
        if (weight <= 0.0f) continue;
        for (const auto& component : volume->profile->Components()) {
            if (!component->active) continue;
            VolumeComponent& into = Get(component->TypeName());
            into.active = true;
            for (const auto& [name, parameter] : component->Parameters()) {
                if (!parameter.overrideState) continue;
                VolumeParameter& target = into.Parameter(name);
                target.Blend(parameter, weight);
                target.overrideState = true;
            }
        }
    }
}

VolumeStack& VolumeManager::CurrentStack() {
    // Created on first use and not deleted, so it stays usable while other statics are destroyed
    // at exit.
    static auto* stack = new VolumeStack();
    return *stack;
}

}  // namespace engine
