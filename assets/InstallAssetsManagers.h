#pragma once
// Puts the asset managers into the facade's fields.

namespace QV {

// Once at start-up, before QVFacade::Init (app/ calls it).
void InstallAssetsManagers();

}  // namespace QV
