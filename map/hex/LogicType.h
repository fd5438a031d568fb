#pragma once
// What a sprite on the "logic" layer means; the sprite's name is the member's name.

#include <cstdint>
#include <optional>
#include <string_view>

namespace QV::TMapEdit {

enum class LogicType : int32_t {
    walkable = 0,
    born = 1,
    obstacle = 2,
    ladder = 3,
    hide_ladder = 4,
    battle = 5,
    boss = 6,
    trick = 7,
    walkable_2 = 8,
};

// The member's name; empty for a value outside the enum.
std::string_view LogicTypeName(LogicType type);
// The member of that name (compared exactly); none for any other text.
std::optional<LogicType> LogicTypeByName(std::string_view name);

}  // namespace QV::TMapEdit
