#pragma once
// Registers the engine's own component types with engine::ComponentRegistry, so templates and scenes can
// carry them. Call once on the main thread at start-up, before any template is loaded.

namespace engine {

// Registers "Button" (engine::Button) and "Dropdown" (engine::Dropdown).
void RegisterEngineComponents();

}  // namespace engine
