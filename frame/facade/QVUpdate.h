#pragma once
// The update list: a manager whose per-frame pass calls every entry once. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frame/facade/IUpdate.h"
#include "frame/facade/ManagerBase.h"

namespace QV {

class QVUpdate : public SingleManager<QVUpdate> {
  public:
    static constexpr std::string_view kName = "QVUpdate";

    void Init() override;
    void Destroy() override;  // drops the list and clears the single instance

    // Appends a non-empty entry; an entry added twice is updated twice. The list does not own its entries:
    // an entry must Remove itself before it is destroyed.
    void AddUpdate(IUpdate* update);
    // Empties the first slot holding `update`; the next pass drops the slot. Nothing when it is not listed.
    void Remove(IUpdate* update);

    // One pass over the entries listed at its start, dropping the empty slots it meets. Entries added during
    // the pass wait for the next; an entry emptied before the pass reaches it is not updated. An entry that
    // throws ends the pass and the exception goes on to the caller.
    void Update() override;

    // Slots, emptied ones included.
    std::size_t Count() const { return updates_.size() - passGap_; }

  private:
    class PassGuard;
    void NewList();

    std::vector<IUpdate*> updates_;  // nullptr: a slot emptied by Remove
    // During a pass the entries kept so far sit in [0, passWrite_), and the passGap_ slots after them are
    // left over from the compaction; the end of the pass closes the gap.
    std::size_t passWrite_ = 0;
    std::size_t passGap_ = 0;
    bool inPass_ = false;
    std::uint64_t listVersion_ = 0;  // Init and Destroy make a new list, which a running pass must not touch
};

}  // namespace QV
