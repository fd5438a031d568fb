#pragma once
// Puts the page manager into the facade's field.

namespace QV {

// Once at start-up, before QVFacade::Init (app/ calls it).
void InstallUiManagers();

}  // namespace QV
