#pragma once
// Script values as the lists keep them: opaque, handed back to the scripts' callbacks unchanged and compared
// only for identity. Null stands for nil. The script side (ui/support/LuaScriptValue.h) makes them.

#include <memory>

namespace QV::UIFramework {

class ScriptValue {
  public:
    virtual ~ScriptValue() = default;
    // The very same script value.
    virtual bool Same(const ScriptValue& other) const = 0;
};
using ScriptValuePtr = std::shared_ptr<const ScriptValue>;

inline bool SameValue(const ScriptValuePtr& a, const ScriptValuePtr& b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a == b || a->Same(*b);
}

// A script table of elements: element i (0-based) is its entry i + 1.
class ScriptTable {
  public:
    virtual ~ScriptTable() = default;
    virtual int Length() const = 0;
    virtual ScriptValuePtr At(int index) const = 0;
};

}  // namespace QV::UIFramework
