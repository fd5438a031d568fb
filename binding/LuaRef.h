#pragma once
// References to script values held by C++: a function or a table kept alive until its holder goes.
//
// Each holder owns one registry reference and is move-only. Dropping it on the interpreter's thread
// releases the reference at once; on any other thread it is queued and released by the next LuaEnv::Tick.
// Once the interpreter is disposed a holder reads empty: calls do nothing and return an empty result.

#include <cstdint>
#include <memory>
#include <string_view>

#include "binding/LuaException.h"
#include "binding/detail/EnvState.h"

namespace binding {

template <typename T, typename Enable = void>
struct Stack;

namespace detail {

// Releases on the owner thread, queues elsewhere; nothing once the interpreter is disposed.
void ReleaseRef(EnvState* state, int ref) noexcept;

class LuaRefBase {
  public:
    // Holds a value of an interpreter that is still open.
    bool IsAlive() const { return state_ && ref_ >= 0 && state_->alive; }
    explicit operator bool() const { return IsAlive(); }
    void Reset();
    // Pushes the value, or nil when empty. Throws std::invalid_argument for a value of another interpreter.
    void Push(lua_State* L) const;
    // The interpreter's state; null for a holder that never held anything.
    EnvState* State() const { return state_.get(); }

  protected:
    LuaRefBase() = default;
    // Takes a new reference to the value at index.
    LuaRefBase(lua_State* L, int index);
    ~LuaRefBase() { Reset(); }
    LuaRefBase(LuaRefBase&& other) noexcept : state_(std::move(other.state_)), ref_(other.ref_) {
        other.ref_ = kNoRef;
    }
    LuaRefBase& operator=(LuaRefBase&& other) noexcept;

    std::shared_ptr<EnvState> state_;
    int ref_ = kNoRef;
};

}  // namespace detail

class LuaFunction : public detail::LuaRefBase {
  public:
    LuaFunction() = default;
    LuaFunction(LuaFunction&&) noexcept = default;
    LuaFunction& operator=(LuaFunction&&) noexcept = default;

    // A reference to the value at index (a function, or anything with __call); empty for nil.
    static LuaFunction FromStack(lua_State* L, int index);

    // Calls with typed arguments; R is void, one type, or std::tuple<...> for several results. A script
    // error, or a result of the wrong type, throws LuaException. With no arguments and a void result this
    // allocates nothing per call. The holder may be destroyed by the call itself.
    template <typename R = void, typename... Args>
    R Call(const Args&... args) const;

  private:
    using LuaRefBase::LuaRefBase;
};

class LuaTable : public detail::LuaRefBase {
  public:
    LuaTable() = default;
    LuaTable(LuaTable&&) noexcept = default;
    LuaTable& operator=(LuaTable&&) noexcept = default;

    // A reference to the table at index; empty for nil.
    static LuaTable FromStack(lua_State* L, int index);

    // Typed reads and writes, through metamethods (run protected). A value of the wrong type throws
    // LuaException naming the field; nil reads as an empty function or table, or as nullopt.
    template <typename T>
    T Get(std::string_view key) const;
    template <typename T>
    T Get(int64_t index) const;
    template <typename T>
    void Set(std::string_view key, const T& value) const;
    template <typename T>
    void Set(int64_t index, const T& value) const;

    LuaFunction GetFunction(std::string_view key) const;
    LuaTable GetTable(std::string_view key) const;

  private:
    using LuaRefBase::LuaRefBase;
    template <typename T, typename Key>
    T GetAny(const Key& key) const;
    template <typename T, typename Key>
    void SetAny(const Key& key, const T& value) const;
};

// Any script value (nil reads as empty), kept alive until its holder goes: what a C++ container keeps of a
// script's element to hand back to the script unchanged.
class LuaValue : public detail::LuaRefBase {
  public:
    LuaValue() = default;
    LuaValue(LuaValue&&) noexcept = default;
    LuaValue& operator=(LuaValue&&) noexcept = default;

    static LuaValue FromStack(lua_State* L, int index);
    // The very same value (raw equality, no metamethods); two empty holders are the same.
    bool RawEquals(const LuaValue& other) const;

  private:
    using LuaRefBase::LuaRefBase;
};

}  // namespace binding

#include "binding/LuaStack.h"
