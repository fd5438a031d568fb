#include "assets/addressables/AddressablesManager.h"

#include <utility>

namespace QV {

void AddressablesManager::Init(std::function<void()> callback) {
    // The asset system's own initialisation completes at once here.
    UpdateCatalog(std::move(callback));
}

void AddressablesManager::UpdateCatalog(std::function<void()> callback) {
    catalogCallback = std::move(callback);
}

void AddressablesManager::Update() {
    if (catalogCallback) {
        const std::function<void()> due = std::exchange(catalogCallback, nullptr);
        due();
    }
}

}  // namespace QV
