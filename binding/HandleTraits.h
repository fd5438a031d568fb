#pragma once
// Traits a class's own header may specialise, without Lua's headers, to choose how scripts see it.

namespace binding {

// A described class that scripts hold as a bound class (shared handles with its members) rather than as a
// table of its fields: specialise to true beside the class, so every file sees the same choice.
template <typename T>
inline constexpr bool kDescribedCrossesAsHandle = false;

}  // namespace binding
