#pragma once
// What the client sets up before the first scene loads so that the frame's start-up can run: the component
// types its scenes use, and the hooks through which frame/ reaches the higher libraries.

namespace app {

// Launcher, AddressablesUpdate, Reporter, SelectServer, Dropdown, PageRoot.
void RegisterStartupComponents();

// Fills QV::FrameHooks with download/, assets/ and ui/, and the script classes of every library in build
// order.
void InstallFrameHooks();

}  // namespace app
