/*
 * Converts logic types to sprite names and back through one table.
 */
#include "map/hex/LogicType.h"

#include <array>

namespace QV::TMapEdit {

namespace {
// The order must match the enum's values: the position is the number.
constexpr std::array<std::string_view, 9> kNames = {
    "walkable", "born", "obstacle", "ladder", "hide_ladder", "battle", "boss", "trick", "walkable_2"};
}

std::string_view LogicTypeName(LogicType type) {
    // A negative value becomes a huge size_t, so the single bound check rejects it too.
    const auto i = static_cast<size_t>(type);
    return i < kNames.size() ? kNames[i] : std::string_view();
}

std::optional<LogicType> LogicTypeByName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<LogicType>(i);
    return std::nullopt;
}

}  // namespace QV::TMapEdit
