#pragma once
// The shared asset dictionary of the skill presentation, stored as a key list and a value list of the same
// length; the battle presentation grows it.

#include <optional>
#include <vector>

#include "engine/core/Object.h"

namespace QV {

template <typename K, typename V>
class SkillScriptObjectBase : public engine::Object {
  public:
    std::vector<K> keys;
    std::vector<V> values;

    // The value of the first entry with that key; none when no entry has it or the lists disagree in length.
    std::optional<V> TryGetValue(const K& key) const {
        for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
            if (keys[i] == key) return values[i];
        return std::nullopt;
    }
};

}  // namespace QV
