/*
 * Turns hex directions by arithmetic on their numbers 0 to 5, wrapping at the ends, so any enum
 * member gives another member.
 */
#pragma once
// The six directions of a pointy-top hex cell and the steps between them.

#include <cstdint>

namespace QV::TMapEdit {

enum class HexDirection : int32_t { NE = 0, E = 1, SE = 2, SW = 3, W = 4, NW = 5 };

class HexDirectionExtensions {
  public:
    // E (1) gives 1 + 3 = 4, W.
    static HexDirection Opposite(HexDirection d) { return Of(Int(d) < 3 ? Int(d) + 3 : Int(d) - 3); }
    static HexDirection Previous(HexDirection d) { return Of(Int(d) == 0 ? 5 : Int(d) - 1); }
    static HexDirection Next(HexDirection d) { return Of(Int(d) == 5 ? 0 : Int(d) + 1); }
    // E (1) would give -1, so it wraps to 5, NW.
    static HexDirection Previous2(HexDirection d) { return Of(Int(d) - 2 < 0 ? Int(d) + 4 : Int(d) - 2); }
    static HexDirection Next2(HexDirection d) { return Of(Int(d) >= 4 ? Int(d) - 4 : Int(d) + 2); }

  private:
    static int Int(HexDirection d) { return static_cast<int>(d); }
    static HexDirection Of(int v) { return static_cast<HexDirection>(v); }
};

}  // namespace QV::TMapEdit
