#pragma once
// Puts the effect and camera managers into the facade's fields.

namespace QV {

// Once at start-up, before QVFacade::Init (app/ calls it).
void InstallBattleManagers();

}  // namespace QV
