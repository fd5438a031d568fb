#pragma once
// A script function held as a std::function for the listeners the scripts make (NRLoginListener,
// WPayListener): empty for nil, so the listener drops that report. For the wrap_ files.

#include <functional>
#include <memory>
#include <utility>

#include "binding/LuaRef.h"

namespace QV::NativeCore::detail {

template <typename... Args>
std::function<void(Args...)> ScriptFunction(binding::LuaFunction function) {
    if (!function) return {};
    auto fn = std::make_shared<binding::LuaFunction>(std::move(function));
    return [fn](Args... args) { fn->Call(args...); };
}

}  // namespace QV::NativeCore::detail
