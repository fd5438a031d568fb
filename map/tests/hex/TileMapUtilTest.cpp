// Hex arithmetic of TileMapUtil on real tile-map layers: conversions, directions, packing, bit maps,
// distance walks, world positions and shifting painted content.

#include <gtest/gtest.h>

#include <vector>

#include "map/hex/TileMapUtil.h"
#include "map/tests/MapFixture.h"

namespace QV::TMapEdit::test {
namespace {

using U = TileMapUtil;
using D = HexDirection;
using E = HexDirectionExtensions;

// Pins down the hex arithmetic that placing, packing and searching rely on. Cells are offset
// coordinates with odd rows pushed half a cell to the right; steps and distances are worked out in
// cube coordinates and converted back. A layer's painted bounds give the row-by-row index, which
// is also the bit number in the packed map. Packing the size and packing the map are separate
// calls, and the reader needs both results.
TEST(TileMapUtilTest, OffsetAndCubeConvertBothWays) {
    struct Case {
        Cell offset, cube;
    };
    // (2, -3) and (0, -1) need the arithmetic shift: floor(y / 2).
    for (const Case& c : std::vector<Case>{{{3, 5, 0}, {1, -6, 5}},
                                           {{2, -3, 0}, {4, -1, -3}},
                                           {{0, -1, 0}, {1, 0, -1}},
                                           {{0, 0, 0}, {0, 0, 0}}}) {
        // Cube x is x - floor(y / 2), z is y, and y makes the sum 0. For (3, 5) that is 3 - 2 = 1,
        // z = 5 and y = -6. For (2, -3), floor gives -2 and so x = 4; rounding toward zero would
        // give 3, a different cell.
        EXPECT_EQ(U::AxialToCubeCoordinate(c.offset.x, c.offset.y), c.cube)
            << c.offset.x << "," << c.offset.y;
        EXPECT_EQ(U::CubeToAxialCoordinate(c.cube), c.offset);
    }
}

TEST(TileMapUtilTest, NeighboursOfEvenAndOddRowsInDirectionOrder) {
    struct Case {
        Cell from;
        std::vector<Cell> ne_to_nw;
    };
    // The order is NE, E, SE, SW, W, NW. Diagonal steps depend on the row: from odd row 1, NE
    // moves the column from 3 to 4, while from even row 4, NE keeps column 1 and NW lowers it to
    // 0.
    for (const Case& c :
         std::vector<Case>{{{3, 1, 0}, {{4, 2, 0}, {4, 1, 0}, {4, 0, 0}, {3, 0, 0}, {2, 1, 0}, {3, 2, 0}}},
                           {{1, 4, 0}, {{1, 5, 0}, {2, 4, 0}, {1, 3, 0}, {0, 3, 0}, {0, 4, 0}, {0, 5, 0}}}}) {
        const Cell cube = U::AxialToCubeCoordinate(c.from.x, c.from.y);
        for (int d = 0; d < 6; ++d)
            EXPECT_EQ(U::CubeToAxialCoordinate(U::GetNeighborCubeCo(cube, static_cast<D>(d), 1)),
                      c.ne_to_nw[d])
                << "from " << c.from.x << "," << c.from.y << " direction " << d;
    }
    // A direction outside the six gives the cube origin, not the starting cell. The origin is also
    // a real position, so the result alone does not show the failure.
    EXPECT_EQ(U::GetNeighborCubeCo({1, 2, -3}, static_cast<D>(6), 1), Cell(0, 0, 0));
    // The distance multiplies the step: E is (1, -1, 0), so three steps give (3, -3, 0).
    EXPECT_EQ(U::GetNeighborCubeCo({0, 0, 0}, D::E, 3), Cell(3, -3, 0));
}

TEST(TileMapUtilTest, DirectionSteps) {
    // Directions count 0 to 5 from NE and wrap around. SE is 2, so two further is 4, W; E is 1, so
    // two back is -1, which wraps to 5, NW.
    EXPECT_EQ(E::Next2(D::SE), D::W);
    EXPECT_EQ(E::Previous2(D::E), D::NW);
    EXPECT_EQ(E::Opposite(D::W), D::E);
    EXPECT_EQ(E::Next2(D::NW), D::E);
    EXPECT_EQ(E::Previous2(D::NE), D::W);
    EXPECT_EQ(E::Opposite(D::SW), D::NE);
    EXPECT_EQ(E::Next(D::NW), D::NE);
    EXPECT_EQ(E::Previous(D::NE), D::NW);
}

TEST(TileMapUtilTest, PackedPositions) {
    struct Case {
        Cell cell;
        int packed;
    };
    // The packed value is y * 4096 + x, so (5, 3) gives 3 * 4096 + 5 = 12293. Both parts must lie
    // in 0 to 4095, or one would spill into the other; outside that range the result is -1.
    for (const Case& c : std::vector<Case>{{{5, 3, 0}, 12293},
                                           {{0, 4096, 0}, -1},
                                           {{-2, 0, 0}, -1},
                                           {{4096, 0, 0}, -1},
                                           {{4095, 4095, 0}, 16777215}})
        EXPECT_EQ(U::PackGridPos(c.cell), c.packed) << c.cell.x << "," << c.cell.y;
    EXPECT_EQ(U::UnpackGridPos(12293), Cell(5, 3, 0));
    // Unpacking does not recognise -1: with all bits set, both 12-bit parts read 4095, the same
    // cell as the largest valid one. Test for -1 before unpacking.
    EXPECT_EQ(U::UnpackGridPos(-1), Cell(4095, 4095, 0));
}

TEST(TileMapUtilTest, CompressedMapOfALayer) {
    MapFixture f;
    // Bounds [2, 9) x [1, 6): 35 cells, two ints.
    Paint(*f.logic, 2, 9, 1, 6, "walkable");
    f.logic->SetTile({3, 1, 0}, Sprite("obstacle"));
    f.logic->SetTile({4, 1, 0}, Sprite("born"));
    f.logic->SetTile({5, 1, 0}, std::make_shared<engine::ObjectTile>("tree"));
    f.logic->SetTile({8, 5, 0}, nullptr);
    const auto size = U::CompressSize(*f.logic);
    // Each size packs one axis, with the end in the low part and the start in the high part.
    // Columns 2 to 9 give 2 * 4096 + 9 = 8201, and rows 1 to 6 give 1 * 4096 + 6 = 4102.
    EXPECT_EQ(size[0], 8201);
    EXPECT_EQ(size[1], 4102);

    // Null means the default choice, which keeps born tiles as well as walkable ones: cell (4, 1),
    // index 2, stays in the list. Indices count from the corner of the bounds, so (8, 5) is (5 -
    // 1) * 7 + 6 = 34.
    const std::vector<int> all = U::CompressMap(*f.logic, nullptr);
    ASSERT_EQ(all.size(), 2u);
    const std::vector<int> walkable = U::GetWalkableList(size[0], size[1], all);
    std::vector<int> expected;
    for (int i = 0; i < 35; ++i)
        if (i != 1 && i != 3 && i != 34) expected.push_back(i);  // obstacle, object tile, unpainted
    EXPECT_EQ(walkable, expected);

    const std::vector<LogicType> born{LogicType::born};
    EXPECT_EQ(U::GetWalkableList(size[0], size[1], U::CompressMap(*f.logic, &born)), std::vector<int>{2});
    // An empty list is not the same as null: it accepts no type, so the map has its full length of
    // two ints with no bit set.
    const std::vector<LogicType> none;
    EXPECT_EQ(U::CompressMap(*f.logic, &none), std::vector<int>(2, 0));
}

TEST(TileMapUtilTest, NegativeColumnPacksToMinusOneAndListsNothing) {
    MapFixture f;
    Paint(*f.logic, -1, 3, 0, 2, "walkable");
    const auto size = U::CompressSize(*f.logic);
    // The start column -1 cannot be packed, so the whole column range becomes -1, and the reader
    // must answer with an empty list.
    EXPECT_EQ(size[0], -1);
    EXPECT_TRUE(U::GetWalkableList(size[0], size[1], U::CompressMap(*f.logic, nullptr)).empty());
}

TEST(TileMapUtilTest, BitThirtyOneReadsNegativeAndCountsAsSet) {
    std::vector<int> map(2, 0);
    U::WriteIntMap(map, 31, 32);
    U::WriteIntMap(map, 32, 32);
    EXPECT_LT(map[0], 0);
    // ReadIntMap returns the masked bit in its place, not 0 or 1. Bit 31 is the sign bit, so a set
    // bit can read negative: compare with 0 for inequality, not with "greater than". Bit 32 is the
    // lowest bit of the second int.
    EXPECT_LT(U::ReadIntMap(map, 31, 32), 0);
    EXPECT_EQ(U::ReadIntMap(map, 30, 32), 0);
    EXPECT_EQ(U::GetWalkableList(U::PackGridPos({64, 0, 0}), U::PackGridPos({1, 0, 0}), map),
              (std::vector<int>{31, 32}));
}

TEST(TileMapUtilTest, DistanceWalkInStepOrder) {
    MapFixture f;
    f.Open(6, 5);
    struct Case {
        std::vector<int> centers;
        int dis;
        std::vector<int> indices;
    };
    // The walk goes up in cube x and, within that, down in z. Index 21 is cube (2, -5, 3): x = 1
    // gives 27 and 20, x = 2 gives 28, 21 and 15, x = 3 gives 22 and 16. Cells off the map are
    // dropped, as around corner 5, and a centre past the last index, 29, gives nothing.
    for (const Case& c : std::vector<Case>{{{21}, 1, {27, 20, 28, 21, 15, 22, 16}},
                                           {{5}, 1, {10, 4, 11, 5}},
                                           {{21}, 0, {21}},
                                           {{30}, 0, {}},
                                           {{}, 2, {}}})
        EXPECT_EQ(U::GetIndicesByDistance(c.centers, c.dis, *f.logic), c.indices)
            << "centres " << c.centers.size() << " dis " << c.dis;
    // CellToIndex does no range check: column 6 of row 0 gives 6, which is really cell (0, 1).
    // ValidCell has to be asked first.
    EXPECT_EQ(U::CellToIndex({6, 0, 0}, *f.logic), 6);
    EXPECT_FALSE(U::ValidCell({6, 0, 0}, *f.logic));

    // Two centres: the whole cube box between them, widened by the distance.
    const std::vector<int> box = U::GetIndicesByDistance({0, 2}, 0, *f.logic);
    EXPECT_EQ(box, (std::vector<int>{0, 1, 2}));
    const std::vector<Cell> cells = U::GetAxialPosByDis({{0, 0, 0}, {2, 0, 0}}, 0, *f.logic);
    EXPECT_EQ(cells, (std::vector<Cell>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    // This one leaves out the centre: six cells at distance 1, where the index walk above gave
    // seven.
    EXPECT_EQ(U::GetCubePosByDistance({0, 0, 0}, 1).size(), 6u);
}

TEST(TileMapUtilTest, WorldPositionsAgreeWithTheLayout) {
    MapFixture f;
    f.Open(6, 5);
    const float row = 0.8660254f;
    EXPECT_NEAR(U::CellToWorldPos({2, 0, 0}, *f.logic).x, 2.0f, 1e-5);
    EXPECT_NEAR(U::CellToWorldPos({2, 1, 0}, *f.logic).x, 2.5f, 1e-5);
    EXPECT_NEAR(U::CellToWorldPos({2, 3, 0}, *f.logic).z, 3 * row, 1e-5);
    // Every cell's centre, and points near it, lead back to the cell.
    for (int i = 0; i <= U::GetMaxIndex(*f.logic); ++i) {
        // Half a cell's width is 0.5 and its tip reaches 0.577, so a nudge of 0.4 along x or 0.45
        // along z stays inside the hexagon.
        const glm::vec3 centre = U::IndexToWorldPos(i, *f.logic);
        for (const glm::vec3 nudge :
             {glm::vec3(0.0f), glm::vec3(0.4f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, -0.45f)})
            EXPECT_EQ(U::CellToIndex(f.logic->WorldToCell(centre + nudge), *f.logic), i);
    }
    const auto corners = U::GetMapBoundsWolrdPos(*f.logic);
    // The corners reach past the cell centres by half a width, 0.5, on x. The tip length 0.577
    // appears on y, while z stays at the centre of the last row.
    EXPECT_NEAR(corners[0].x, -0.5f, 1e-5);
    EXPECT_NEAR(corners[0].y, -0.577f, 1e-5);
    EXPECT_NEAR(corners[2].x, 5.0f + 0.5f, 1e-5);  // cell (5, 4) sits on an even row
    EXPECT_NEAR(corners[2].y, 0.577f, 1e-5);
    EXPECT_NEAR(corners[2].z, 4 * row, 1e-5);
}

TEST(TileMapUtilTest, CubeMoveShiftsEveryPaintedTileWithoutOverwriting) {
    MapFixture f;
    std::vector<std::pair<Cell, std::string>> painted;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Each tile carries its starting cell as its name, so a tile that was lost, doubled or
            // swapped shows up after the move.
            const std::string name = std::to_string(x) + "," + std::to_string(y);
            f.logic->SetTile({x, y, 0}, Sprite(name));
            painted.emplace_back(Cell(x, y, 0), name);
        }
    U::CubeMove(*f.logic, 0, 0);
    EXPECT_EQ(f.logic->PaintedCount(), 12);
    EXPECT_EQ(dynamic_cast<engine::SpriteTile*>(f.logic->GetTile({0, 0, 0}))->Sprite(), "0,0");

    for (const auto& [ne, west] : std::vector<std::pair<int, int>>{{1, 0}, {-1, 0}, {0, 2}}) {
        // A fresh layer for each move keeps the shifts from adding up.
        MapFixture g;
        for (const auto& p : painted) g.logic->SetTile(p.first, Sprite(p.second));
        // Targets overlap cells that have not moved yet: one step on z takes "0,0" to (0, 1),
        // where "0,1" still stands. Writing in place in the wrong order would destroy it, and the
        // count would fall below 12.
        U::CubeMove(*g.logic, ne, west);
        EXPECT_EQ(g.logic->PaintedCount(), 12) << ne << "," << west;
        for (const auto& p : painted) {
            const Cell cube = U::AxialToCubeCoordinate(p.first.x, p.first.y);
            // Cube y is left as it was, because column and row follow from x and z. A step of -1
            // takes row 0 to row -1, so "0,0" ends on (-1, -1): painted content may move to
            // negative cells.
            const Cell to = U::CubeToAxialCoordinate({cube.x + west, cube.y, cube.z + ne});
            auto* tile = dynamic_cast<engine::SpriteTile*>(g.logic->GetTile(to));
            ASSERT_NE(tile, nullptr) << p.second;
            EXPECT_EQ(tile->Sprite(), p.second);
        }
    }
}

}  // namespace
}  // namespace QV::TMapEdit::test
