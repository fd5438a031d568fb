/*
 * Keeps its node through scene changes, so that queued addressable callbacks go on being delivered
 * every frame.
 */
#include "assets/addressables/AddressablesUpdate.h"

#include "assets/addressables/AddressablesManager.h"
#include "engine/core/Node.h"

namespace QV {

void AddressablesUpdate::OnCreate() {
    GetNode()->SetSurvivesSceneLoads(true);
}

void AddressablesUpdate::OnUpdate() {
    AddressablesManager::Update();
}

}  // namespace QV
