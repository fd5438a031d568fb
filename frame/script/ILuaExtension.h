#pragma once

#include "binding/LuaRef.h"

namespace QV::UIFramework {

// A component that carries a script object.
class ILuaExtension {
  public:
    virtual ~ILuaExtension() = default;
    // Empty before initialisation and after destruction.
    virtual const binding::LuaTable& GetMetatable() const = 0;
};

}  // namespace QV::UIFramework
