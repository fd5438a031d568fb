// One QVUpdate pass over 10,000 entries and 1,000 empty slots against one order-keeping compaction of a plain
// vector that makes the same calls. Only the pass is timed: making the empty slots costs a scan per Remove.
// The first row times both passes and prints the ratio.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "bench/Ratio.h"
#include "frame/facade/IUpdate.h"
#include "frame/facade/QVUpdate.h"

namespace {

constexpr std::size_t kEntries = 10000;
constexpr std::size_t kEmptySlots = 1000;
constexpr std::size_t kSlots = kEntries + kEmptySlots;

// Not inlined: the reference loop sees Counter and could otherwise fold its calls into a bare increment.
class Counter : public QV::IUpdate {
  public:
    [[gnu::noinline]] void Update() override { ++count_; }
    int Count() const { return count_; }

  private:
    int count_ = 0;
};

// Every eleventh slot is one that gets emptied.
bool IsEmptied(std::size_t slot) {
    return slot % 11 == 10;
}

// The reference's slots: nullptr where the list has an empty slot.
std::vector<QV::IUpdate*> Layout(std::vector<Counter>& entries) {
    std::vector<QV::IUpdate*> layout;
    std::size_t next = 0;
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        layout.push_back(IsEmptied(slot) ? nullptr : &entries[next++]);
    return layout;
}

void Compact(std::vector<QV::IUpdate*>& slots) {
    std::size_t kept = 0;
    for (QV::IUpdate* entry : slots) {
        if (entry == nullptr) continue;
        slots[kept++] = entry;
        entry->Update();
    }
    slots.resize(kept);
}

void BM_UpdateList_QVUpdate(benchmark::State& state) {
    std::vector<Counter> entries(kEntries);
    std::vector<Counter> emptied(kEmptySlots);
    QV::QVUpdate list;
    std::vector<Counter> referenceEntries(kEntries);
    const std::vector<QV::IUpdate*> layout = Layout(referenceEntries);
    std::vector<QV::IUpdate*> slots;
    bench::TimeAgainst(
        state, [&] { list.Update(); },
        [&] {
            Compact(slots);
            benchmark::DoNotOptimize(slots.data());
        },
        [&] {
            list.Init();
            std::size_t next = 0;
            for (std::size_t slot = 0; slot < kSlots; ++slot) {
                list.AddUpdate(IsEmptied(slot) ? static_cast<QV::IUpdate*>(&emptied[slot / 11])
                                               : &entries[next++]);
            }
            for (Counter& e : emptied) list.Remove(&e);
            slots = layout;
        });
    benchmark::DoNotOptimize(entries.front().Count());
    benchmark::DoNotOptimize(referenceEntries.front().Count());
}
BENCHMARK(BM_UpdateList_QVUpdate)->UseManualTime()->Iterations(400);

void BM_UpdateList_VectorCompaction(benchmark::State& state) {
    std::vector<Counter> entries(kEntries);
    const std::vector<QV::IUpdate*> layout = Layout(entries);
    std::vector<QV::IUpdate*> slots;
    for (auto _ : state) {
        slots = layout;
        state.SetIterationTime(bench::Seconds([&] { Compact(slots); }));
        benchmark::DoNotOptimize(slots.data());
    }
    benchmark::DoNotOptimize(entries.front().Count());
}
BENCHMARK(BM_UpdateList_VectorCompaction)->UseManualTime()->Iterations(400);

}  // namespace

BENCHMARK_MAIN();
