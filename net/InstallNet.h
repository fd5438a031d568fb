#pragma once
// Puts the network manager into the facade's field.

namespace QV {

// Once at start-up, before QVFacade::Init (app/ calls it).
void InstallNetManagers();

}  // namespace QV
