#pragma once
// QV.TMapEdit.MapGeneraterUtil: the generator's shared random numbers and its geometry: shuffles, stencils,
// cube interpolation and rounding, line drawing along a road tree and road widening.
//
// One std::mt19937, seeded with the map's r_seed, serves a whole run. A draw in [0, n) is the generator's
// next 32-bit output modulo n, so a seed gives the same map on every machine and standard library.
// Percentages of counts are exact integer arithmetic: "round" is to the nearest, halves to even.

#include <cstdint>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

#include "map/generator/HexChunck.h"

namespace QV::TMapEdit {

class MapGeneraterUtil {
  public:
    static void RefreshRandomSeed(int seed);
    // Made with seed 0 on first use when no seed was given.
    static std::mt19937& Random();
    // The next draw in [0, n); 0 for n <= 0 without drawing.
    static int Range(int n);

    // From the last position down to 0: swap with a draw in [0, index].
    template <typename T>
    static void Shuffle(std::vector<T>& list) {
        for (int index = static_cast<int>(list.size()) - 1; index >= 0; --index) {
            const int r = Range(index + 1);
            std::swap(list[static_cast<size_t>(index)], list[static_cast<size_t>(r)]);
        }
    }

    // round(rate / 100 x count), halves to even; floor(rate / 100 x count).
    static int RoundPercent(int rate, int count);
    static int FloorPercent(int rate, int count);
    // 1 for the first round(fillRate% of length) entries, then 0; shuffled.
    static std::vector<int> MapStencil(int fillRate, int length);
    // size x size entries: 1 (road), 2 (obstacle of the rest), 0; shuffled.
    static std::vector<int> ChunckStencil(int size, int roadRate, int obstRate);

    static glm::vec3 CubeLerp(const glm::vec3& a, const glm::vec3& b, float t);
    static glm::ivec3 CubeRound(const glm::vec3& cube);
    // New road cells along each tree edge between road[v] and road[w], none where road or the result
    // already has a cell; group is the edge's index.
    static HexChunckCells GetAppends(const std::vector<HexEdge>& tree, const HexChunckCells& road);
    // Road cells within width - 1 of each cell, fillRate% of each ring drawn at random.
    static void ExpandWidth(HexChunckCells& cells, int width, int fillRate);
    static void LinkCells(const std::vector<HexEdge>& tree, HexChunckCells& cells);
};

}  // namespace QV::TMapEdit
