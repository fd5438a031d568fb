#pragma once
// The index step the switch aids share: a write of the index shown does nothing, others clamp to the
// presets. An empty preset list has no entry to clamp to: nothing is shown and the aid warns once.

#include <cstddef>
#include <string_view>

namespace QV::NR::detail {

// The preset to show for a write of `value`, or -1 when nothing is to be done.
int NextPresetIndex(int value, int useIndex, size_t count, bool& warned, std::string_view aidName);

}  // namespace QV::NR::detail
