/*
 * Turns a requested index into the one to show, or -1.
 */
#include "widgets/aid/detail/PresetIndex.h"

#include <algorithm>
#include <string>

#include "frame/log/QVLog.h"

namespace QV::NR::detail {

int NextPresetIndex(int value, int useIndex, size_t count, bool& warned, std::string_view aidName) {
    // Tested before the empty list, so -1 on an aid that has shown nothing gives no warning.
    if (value == useIndex) return -1;
    if (count == 0) {
        if (!warned) {
            warned = true;
            QVLog::Warning("[" + std::string(aidName) + "] no presets to switch to");
        }
        return -1;
    }
    return std::clamp(value, 0, static_cast<int>(count) - 1);
}

}  // namespace QV::NR::detail
