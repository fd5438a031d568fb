/*
 * Manages the list of text ids and shows the selected one: Switch writes a text only when SetIndex
 * accepts the index, which also makes it valid for the lookup. Add keeps out duplicates.
 */
#include "widgets/aid/MultiLanguageSwitchAid.h"

#include <algorithm>

namespace QV::NR {

void MultiLanguageSwitchAid::Add(int moduleId, int numId) {
    if (!IsExsits(moduleId, numId)) multiLangs.push_back(LangPair{moduleId, numId});
}

void MultiLanguageSwitchAid::Set(int moduleId, int numId) {
    multiLangs.clear();
    Add(moduleId, numId);
}

void MultiLanguageSwitchAid::Switch(int idx) {
    if (!SetIndex(idx)) return;
    const LangPair pair = multiLangs[static_cast<size_t>(index)];
    SetText(pair.x, pair.y);
}

bool MultiLanguageSwitchAid::IsExsits(int moduleId, int numId) const {
    return std::find(multiLangs.begin(), multiLangs.end(), LangPair{moduleId, numId}) != multiLangs.end();
}

bool MultiLanguageSwitchAid::SetIndex(int /*idx*/) {
    const int count = static_cast<int>(multiLangs.size());
    // With 3 pairs, an index of 5 passes and becomes 2. An index of -1 before anything was shown
    // equals useIdx and stops here.
    if (count == 0 || (index < count && index == useIdx)) return false;
    index = useIdx = std::clamp(index, 0, count - 1);
    return true;
}

}  // namespace QV::NR
