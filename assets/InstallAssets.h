#pragma once
// Puts the asset managers into the facade's fields and the resource manager behind IResourceLoading.

namespace QV {

// Once at start-up, before QVFacade::Init (app/ calls it).
void InstallAssetsManagers();

}  // namespace QV
