#pragma once
// Shows the provider's text of one of its (module id, number id) pairs, polled each frame: a text changes
// only when `index` changes or lies outside the list. The idx arguments of Switch and SetIndex are not
// used: the field `index` decides.

#include <vector>

#include "engine/core/Describe.h"
#include "widgets/aid/MultiLanguage.h"
#include "widgets/aid/detail/AidPoll.h"

namespace QV::NR {

// Templates and scripts write a pair as {x, y}.
struct LangPair {
    int x = 0;  // module id
    int y = 0;  // number id
    bool operator==(const LangPair&) const = default;
};
QV_DESCRIBE(LangPair, x, y)

class MultiLanguageSwitchAid : public detail::PolledAid<MultiLanguageSwitchAid, MultiLanguage> {
  public:
    int index = 0;
    std::vector<LangPair> multiLangs;
    int useIdx = -1;

    void Add(int moduleId, int numId);
    // Empties the list, then adds the pair.
    void Set(int moduleId, int numId);
    void Switch(int idx);
    bool IsExsits(int moduleId, int numId) const;
    // False for an empty list or an index already shown; otherwise clamps index, shows it and is true.
    bool SetIndex(int idx);

    // Once per frame; inline, as SetIndex's test: nothing to show costs no call.
    void Poll() {
        const int count = static_cast<int>(multiLangs.size());
        if (count != 0 && (index >= count || index != useIdx)) Switch(index);
    }
};

QV_DESCRIBE(MultiLanguageSwitchAid, text, textMesh, textMesh3d, index, multiLangs, useIdx)

}  // namespace QV::NR
