#pragma once
// In-place string sorts over the 256-unit alphabet 0..255, in ascending order of code units, a string before
// its extensions. Strings are UTF-16 (std::u16string, one unit per element) or bytes (std::string, read as
// unsigned). A UTF-16 string holding a unit of 256 or above is outside the alphabet: the sorts then throw
// std::invalid_argument before moving anything.
//
// The sorts keep their work on the heap, not the call stack, so long common prefixes cannot exhaust it.

#include <span>
#include <string>

// Least-significant-digit radix sort of strings that all have at least w units, ordered by their first w.
class LSD {
  public:
    // std::invalid_argument, before anything moves, when w is negative or a string is shorter than w.
    static void Sort(std::span<std::u16string> a, int w);
    static void Sort(std::span<std::string> a, int w);
};

// Most-significant-digit radix sort (radix R = 256).
class MSD {
  public:
    static constexpr int R = 256;
    static void Sort(std::span<std::u16string> a);
    static void Sort(std::span<std::string> a);
};

// Three-way radix quicksort.
class TWRQuickSort {
  public:
    static void Sort(std::span<std::u16string> a);
    static void Sort(std::span<std::string> a);
};
