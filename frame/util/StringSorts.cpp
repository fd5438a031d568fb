/*
 * Sorts strings in place by code unit value, in three ways: fixed-width passes from the last unit
 * to the first, bucket distribution from the first unit on, and three-way partitioning. The public
 * overloads only choose the string type for the shared templates. Input is checked before any
 * element moves, so a rejected call leaves the order as it was. The two variable-length sorts keep
 * pending ranges in a vector instead of recursing, so long shared prefixes do not deepen the call
 * stack.
 */
#include "frame/util/StringSorts.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr int kRadix = MSD::R;

int Unit(char16_t c) {
    return c;
}
// Where char is signed, a byte such as 0xE9 would otherwise come out negative and index before the
// count table.
int Unit(char c) {
    return static_cast<unsigned char>(c);
}

// The unit of s at d, or -1 once s has ended.
template <typename String>
int UnitAt(const String& s, size_t d) {
    return d < s.size() ? Unit(s[d]) : -1;
}

template <typename String>
void CheckAlphabet(std::span<String> a) {
    // One-byte strings skip the scan, since their units cannot exceed 255. Wider ones are scanned
    // to their full length, so a unit beyond LSD's width is rejected too.
    if constexpr (sizeof(typename String::value_type) > 1) {
        for (const String& s : a)
            for (auto c : s)
                if (Unit(c) >= kRadix)
                    throw std::invalid_argument("String sort: code unit " + std::to_string(Unit(c)) +
                                                " is outside the alphabet 0..255.");
    }
}

// Orders by the first w units only; strings equal there keep their input order, and w = 0 changes
// nothing.
template <typename String>
void SortLsd(std::span<String> a, int w) {
    if (w < 0) throw std::invalid_argument("LSD.Sort: width must not be negative.");
    for (const String& s : a)
        if (s.size() < static_cast<size_t>(w))
            throw std::invalid_argument("LSD.Sort: every string needs at least " + std::to_string(w) +
                                        " units.");
    CheckAlphabet(a);

    const size_t n = a.size();
    std::vector<String> aux(n);
    // Going from last to first works because each pass is stable: ties on this unit keep the order
    // set by the units after it.
    for (int d = w - 1; d >= 0; --d) {
        const size_t at = static_cast<size_t>(d);
        std::vector<size_t> count(kRadix + 1, 0);
        // Counting one slot up makes the running sum give each unit's first index. For units b, a,
        // b, the sums put a at 0 and b at 1.
        for (size_t i = 0; i < n; ++i) ++count[Unit(a[i][at]) + 1];
        for (int r = 0; r < kRadix; ++r) count[r + 1] += count[r];
        for (size_t i = 0; i < n; ++i) aux[count[Unit(a[i][at])]++] = std::move(a[i]);
        for (size_t i = 0; i < n; ++i) a[i] = std::move(aux[i]);
    }
}

struct Range {
    size_t lo;
    size_t hi;  // inclusive
    size_t d;
};

template <typename String>
void SortMsd(std::span<String> a) {
    CheckAlphabet(a);
    if (a.size() < 2) return;
    std::vector<String> aux(a.size());
    std::vector<size_t> count(kRadix + 2);
    std::vector<Range> pending{{0, a.size() - 1, 0}};
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        // Every range shares its first d units, so a single string is already in place.
        if (range.lo >= range.hi) continue;
        // Slot c + 2 counts unit c; an ended string (c = -1) takes slot 1, so ended strings come first.
        std::fill(count.begin(), count.end(), 0);
        for (size_t i = range.lo; i <= range.hi; ++i) ++count[UnitAt(a[i], range.d) + 2];
        for (int r = 0; r < kRadix + 1; ++r) count[r + 1] += count[r];
        // Each placement advances its slot, so count[c + 1] moves from the start of bucket c to
        // its end, which the range arithmetic below relies on.
        for (size_t i = range.lo; i <= range.hi; ++i)
            aux[count[UnitAt(a[i], range.d) + 1]++] = std::move(a[i]);
        for (size_t i = range.lo; i <= range.hi; ++i) a[i] = std::move(aux[i - range.lo]);
        // Now strings with unit r occupy [lo + count[r], lo + count[r + 1]); the ended ones stay as they are.
        for (int r = 0; r < kRadix; ++r)
            if (count[r + 1] > count[r] + 1)
                pending.push_back({range.lo + count[r], range.lo + count[r + 1] - 1, range.d + 1});
    }
}

template <typename String>
void SortThreeWay(std::span<String> a) {
    CheckAlphabet(a);
    if (a.size() < 2) return;
    std::vector<Range> pending{{0, a.size() - 1, 0}};
    while (!pending.empty()) {
        Range range = pending.back();
        pending.pop_back();
        while (range.lo < range.hi) {
            // The pivot is the first string's unit, or -1 if it has ended, which sorts ended
            // strings before longer ones.
            const int v = UnitAt(a[range.lo], range.d);
            // a[lo..lt) below v, a[lt..gt] equal to v, a(gt..hi] above v.
            size_t lt = range.lo, gt = range.hi, i = range.lo + 1;
            while (i <= gt) {
                const int t = UnitAt(a[i], range.d);
                if (t < v) {
                    std::swap(a[lt++], a[i++]);
                } else if (t > v) {
                    // i stays put because the string swapped in from the right has not been
                    // compared yet.
                    std::swap(a[i], a[gt--]);  // gt >= i >= 1, so it cannot wrap
                } else {
                    ++i;
                }
            }
            if (lt > range.lo) pending.push_back({range.lo, lt - 1, range.d});
            // With v = -1 the middle strings have all ended and are identical, so there is no
            // further unit to sort by.
            if (v >= 0 && gt > lt) pending.push_back({lt, gt, range.d + 1});
            // Continues with the part above v at the same depth; the other two parts wait in
            // pending.
            range.lo = gt + 1;
        }
    }
}

}  // namespace

void LSD::Sort(std::span<std::u16string> a, int w) {
    SortLsd(a, w);
}
void LSD::Sort(std::span<std::string> a, int w) {
    SortLsd(a, w);
}
void MSD::Sort(std::span<std::u16string> a) {
    SortMsd(a);
}
void MSD::Sort(std::span<std::string> a) {
    SortMsd(a);
}
void TWRQuickSort::Sort(std::span<std::u16string> a) {
    SortThreeWay(a);
}
void TWRQuickSort::Sort(std::span<std::string> a) {
    SortThreeWay(a);
}
