#include "map/hex/LogicType.h"

#include <array>

namespace QV::TMapEdit {

std::string_view LogicTypeName(LogicType type) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "walkable", "born", "obstacle", "ladder", "hide_ladder", "battle", "boss", "trick", "walkable_2"};
    const auto i = static_cast<size_t>(type);
    return i < kNames.size() ? kNames[i] : std::string_view();
}

}  // namespace QV::TMapEdit
