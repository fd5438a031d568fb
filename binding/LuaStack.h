#pragma once
// How C++ values cross to scripts and back: binding::Stack<T> pushes a T or reads one from the Lua stack.
//
//   bool, integers, floating point    boolean, integer, number (integers are range-checked when read;
//                                     32-bit signed ones take 0x80000000 .. 0xFFFFFFFF as those bits)
//   enums                             integers
//   std::string, std::string_view     strings, 8-bit clean (a number is read as its text)
//   std::vector<uint8_t>              a string of those bytes
//   std::vector<T>, std::map, ...     array tables (1-based), tables
//   std::optional<T>                  nil for nullopt
//   glm vectors, glm::quat            arrays of numbers {x, y, z} and {x, y, z, w}
//   records with QV_DESCRIBE          tables by field name; a field that is nil keeps its default
//   LuaFunction, LuaTable             the referenced value; nil reads as an empty holder
//   std::function<R(A...)>            a Lua function becomes a callable; nil becomes an empty one
//   engine objects (T*, Ref<T>)       handles: one per object per interpreter, nil once destroyed
//   other bound classes               by value (the script holds a copy), by std::shared_ptr (shared;
//                                     nil once the class's LiveWhile test fails)
//
// Reads throw detail::TypeError ("number expected, got string"); the binder turns that into a Lua error
// naming the argument. Reads and pushes never run metamethods, so they are safe outside a protected call.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <lua.hpp>

#include "binding/HandleTraits.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "binding/detail/EnvState.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace binding {

namespace detail {

// A value of the wrong type; the text reads "<expected> expected, got <actual>".
class TypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The script-facing type name of the value at index: __name of its metatable when set, "no value" past top.
std::string TypeNameAt(lua_State* L, int index);
[[noreturn]] void ThrowTypeError(lua_State* L, int index, std::string_view expected);
// Rethrows a TypeError of a nested value with its place in front ("field 'x': ...").
[[noreturn]] void ThrowNested(std::string_view where, const TypeError& inner);
// Room for n more values, or std::runtime_error.
void EnsureStack(lua_State* L, int n);

// Bounds the depth of nested tables read as C++ values: cyclic tables stop here.
class NestingGuard {
  public:
    NestingGuard();
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    static constexpr int kMaxDepth = 64;
};

// The message handler of every protected call: wraps the error into {message, traceback}.
int MessageHandler(lua_State* L);
// lua_pcall with the handler at handlerIndex; a failure throws LuaException and leaves the stack as it is.
void PCall(lua_State* L, int nargs, int nresults, int handlerIndex);
// Builds the exception from the error value on top of the stack.
LuaException ErrorFromTop(lua_State* L);
// After a failed lua_pcall of the fast path: drops the handler and the error, leaves the call, throws.
[[noreturn]] void ThrowCallFailure(EnvState* state);

// Handles. ToBox gives null for anything that is not one of ours.
Box* ToBox(lua_State* L, int index);
// Pushes the object's one handle (made on first push), or nil for null or destroyed objects. The handle's
// class is the object's own when bound, else staticType's, else a plain one.
void PushEngineObject(lua_State* L, engine::Object* object, std::type_index staticType);
// Pushes a handle holding value; shared handles are made once per pointer (identity works).
void PushValueBox(lua_State* L, std::shared_ptr<void> value, std::type_index type, bool shared);
// The boxed value as a pointer to type (its class or a registered base), or null.
void* CastBox(const Box* box, std::type_index type);
// The registered script name of a type, or a stand-in for messages.
std::string ClassNameOf(lua_State* L, std::type_index type);

template <typename T>
inline constexpr bool kIsEngineObject = std::is_base_of_v<engine::Object, T>;

template <typename T>
struct IsTuple : std::false_type {};
template <typename... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type {};

}  // namespace detail

// Bound classes: anything no other specialisation takes. By value the script holds its own copy.
template <typename T, typename Enable>
struct Stack {
    static constexpr bool kBoxed = true;
    static_assert(std::is_class_v<T>, "binding::Stack: no conversion for this type");

    static void Push(lua_State* L, const T& value) {
        static_assert(!detail::kIsEngineObject<T>, "engine objects cross by pointer or engine::Ref");
        static_assert(std::is_copy_constructible_v<T>, "a bound class crosses by value only when copyable");
        detail::PushValueBox(L, std::make_shared<T>(value), typeid(T), false);
    }
    static T Get(lua_State* L, int index) {
        static_assert(!detail::kIsEngineObject<T>, "engine objects cross by pointer or engine::Ref");
        T* p = Pointer(L, index);
        if (p == nullptr) detail::ThrowTypeError(L, index, detail::ClassNameOf(L, typeid(T)));
        return *p;
    }
    // The object inside a handle, or null for nil (and for destroyed engine objects and gone shared ones).
    static T* Pointer(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) return nullptr;
        detail::Box* box = detail::ToBox(L, index);
        if (box == nullptr) detail::ThrowTypeError(L, index, detail::ClassNameOf(L, typeid(T)));
        if constexpr (detail::kIsEngineObject<T>) {
            if (!box->cls->engineObject) detail::ThrowTypeError(L, index, detail::ClassNameOf(L, typeid(T)));
            engine::Object* object = box->object.Get();
            if (object == nullptr) return nullptr;  // destroyed: reads as nil
            T* typed = dynamic_cast<T*>(object);
            if (typed == nullptr) detail::ThrowTypeError(L, index, detail::ClassNameOf(L, typeid(T)));
            return typed;
        } else {
            void* p = detail::CastBox(box, typeid(T));
            if (p == nullptr) detail::ThrowTypeError(L, index, detail::ClassNameOf(L, typeid(T)));
            if (!box->Live()) return nullptr;  // gone by its class's alive test: reads as nil
            return static_cast<T*>(p);
        }
    }
};

template <>
struct Stack<bool> {
    static void Push(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
    static bool Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TBOOLEAN) detail::ThrowTypeError(L, index, "boolean");
        return lua_toboolean(L, index) != 0;
    }
};

namespace detail {
// Lua has no unsigned integers: 64-bit unsigned values above 2^63-1 travel as their negative two's
// complement, both ways. Narrower types are range-checked, except that a signed 32-bit parameter also takes
// 2^31 .. 2^32-1 as the same 32 bits: scripts write masks and colours as hex literals (0xFFCC00FF), which
// Lua reads as positive 64-bit integers.
template <typename T>
bool FitsIn(lua_Integer value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer))
        return true;
    else if constexpr (std::is_unsigned_v<T>)
        return value >= 0 && static_cast<uint64_t>(value) <= std::numeric_limits<T>::max();
    else if constexpr (sizeof(T) == sizeof(int32_t))
        return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<uint32_t>::max();
    else
        return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}
}  // namespace detail

template <typename T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Push(lua_State* L, T value) { lua_pushinteger(L, static_cast<lua_Integer>(value)); }
    static T Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TNUMBER) detail::ThrowTypeError(L, index, "number");
        int isInteger = 0;
        const lua_Integer value = lua_tointegerx(L, index, &isInteger);
        if (!isInteger) throw detail::TypeError("number has no integer representation");
        if (!detail::FitsIn<T>(value)) throw detail::TypeError("integer out of range");
        return static_cast<T>(value);
    }
};

template <typename T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static T Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TNUMBER) detail::ThrowTypeError(L, index, "number");
        return static_cast<T>(lua_tonumber(L, index));
    }
};

template <typename T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using Underlying = std::underlying_type_t<T>;
    static void Push(lua_State* L, T value) { Stack<Underlying>::Push(L, static_cast<Underlying>(value)); }
    static T Get(lua_State* L, int index) { return static_cast<T>(Stack<Underlying>::Get(L, index)); }
};

template <>
struct Stack<std::nullptr_t> {
    static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

template <>
struct Stack<std::string> {
    static void Push(lua_State* L, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
    }
    static std::string Get(lua_State* L, int index) {
        const int type = lua_type(L, index);
        if (type == LUA_TSTRING) {
            size_t size = 0;
            const char* text = lua_tolstring(L, index, &size);
            return std::string(text, size);
        }
        if (type != LUA_TNUMBER) detail::ThrowTypeError(L, index, "string");
        // Convert a copy: converting in place would disturb a traversal the value belongs to.
        lua_pushvalue(L, index);
        size_t size = 0;
        const char* text = lua_tolstring(L, -1, &size);
        std::string out(text, size);
        lua_pop(L, 1);
        return out;
    }
};

// For arguments only: the view points into the Lua string, alive while the call runs.
template <>
struct Stack<std::string_view> {
    static void Push(lua_State* L, std::string_view value) { lua_pushlstring(L, value.data(), value.size()); }
    static std::string_view Get(lua_State* L, int index) {
        const int type = lua_type(L, index);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) detail::ThrowTypeError(L, index, "string");
        if (type == LUA_TNUMBER) {
            index = lua_absindex(L, index);
            lua_pushvalue(L, index);
            lua_tolstring(L, -1, nullptr);
            lua_replace(L, index);  // the slot now holds the text, which keeps it alive
        }
        size_t size = 0;
        const char* text = lua_tolstring(L, index, &size);
        return std::string_view(text, size);
    }
};

// As an argument: points into the Lua string, alive while the call runs.
template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* value) {
        if (value == nullptr)
            lua_pushnil(L);
        else
            lua_pushstring(L, value);
    }
    static const char* Get(lua_State* L, int index) { return Stack<std::string_view>::Get(L, index).data(); }
};

template <>
struct Stack<std::vector<uint8_t>> {
    static void Push(lua_State* L, const std::vector<uint8_t>& bytes) {
        lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static std::vector<uint8_t> Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TSTRING) detail::ThrowTypeError(L, index, "string");
        size_t size = 0;
        const char* text = lua_tolstring(L, index, &size);
        return std::vector<uint8_t>(text, text + size);
    }
};

template <typename T>
struct Stack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& value) {
        if (value)
            Stack<T>::Push(L, *value);
        else
            lua_pushnil(L);
    }
    static std::optional<T> Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) return std::nullopt;
        return Stack<T>::Get(L, index);
    }
};

template <typename T, typename A>
struct Stack<std::vector<T, A>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
    static void Push(lua_State* L, const std::vector<T, A>& values) {
        detail::EnsureStack(L, 3);
        lua_createtable(L, static_cast<int>(std::min<size_t>(values.size(), INT32_MAX)), 0);
        lua_Integer i = 0;
        for (const auto& value : values) {
            Stack<T>::Push(L, value);
            lua_rawseti(L, -2, ++i);
        }
    }
    static std::vector<T, A> Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TTABLE) detail::ThrowTypeError(L, index, "table");
        index = lua_absindex(L, index);
        detail::NestingGuard guard;
        detail::EnsureStack(L, 3);
        const lua_Unsigned size = lua_rawlen(L, index);
        std::vector<T, A> out;
        out.reserve(static_cast<size_t>(std::min<lua_Unsigned>(size, 1u << 16)));
        for (lua_Unsigned i = 1; i <= size; ++i) {
            lua_rawgeti(L, index, static_cast<lua_Integer>(i));
            try {
                out.push_back(Stack<T>::Get(L, -1));
            } catch (const detail::TypeError& e) {
                detail::ThrowNested("element " + std::to_string(i), e);
            }
            lua_pop(L, 1);
        }
        return out;
    }
};

namespace detail {
template <typename Map>
struct MapStack {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    static void Push(lua_State* L, const Map& values) {
        EnsureStack(L, 4);
        lua_createtable(L, 0, static_cast<int>(std::min<size_t>(values.size(), INT32_MAX)));
        for (const auto& [key, value] : values) {
            Stack<K>::Push(L, key);
            Stack<V>::Push(L, value);
            lua_rawset(L, -3);
        }
    }
    static Map Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TTABLE) ThrowTypeError(L, index, "table");
        index = lua_absindex(L, index);
        NestingGuard guard;
        EnsureStack(L, 4);
        Map out;
        lua_pushnil(L);
        while (lua_next(L, index) != 0) {
            try {
                K key = Stack<K>::Get(L, -2);
                out.insert_or_assign(std::move(key), Stack<V>::Get(L, -1));
            } catch (const TypeError& e) {
                lua_pushvalue(L, -2);
                std::string keyText = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER
                                          ? std::string(lua_tostring(L, -1))
                                          : TypeNameAt(L, -1);
                ThrowNested("key " + keyText, e);
            }
            lua_pop(L, 1);
        }
        return out;
    }
};
}  // namespace detail

template <typename K, typename V, typename C, typename A>
struct Stack<std::map<K, V, C, A>> : detail::MapStack<std::map<K, V, C, A>> {};
template <typename K, typename V, typename H, typename E, typename A>
struct Stack<std::unordered_map<K, V, H, E, A>> : detail::MapStack<std::unordered_map<K, V, H, E, A>> {};

// glm vectors: arrays of numbers, {x, y[, z[, w]]}.
template <glm::length_t N, typename T, glm::qualifier Q>
struct Stack<glm::vec<N, T, Q>> {
    static void Push(lua_State* L, const glm::vec<N, T, Q>& v) {
        lua_createtable(L, N, 0);
        for (glm::length_t i = 0; i < N; ++i) {
            Stack<T>::Push(L, v[i]);
            lua_rawseti(L, -2, i + 1);
        }
    }
    static glm::vec<N, T, Q> Get(lua_State* L, int index) {
        static constexpr const char* kExpected = N == 2   ? "array of 2 numbers"
                                                 : N == 3 ? "array of 3 numbers"
                                                          : "array of 4 numbers";
        if (lua_type(L, index) != LUA_TTABLE) detail::ThrowTypeError(L, index, kExpected);
        index = lua_absindex(L, index);
        detail::EnsureStack(L, 1);
        glm::vec<N, T, Q> out{};
        for (glm::length_t i = 0; i < N; ++i) {
            lua_rawgeti(L, index, i + 1);
            try {
                out[i] = Stack<T>::Get(L, -1);
            } catch (const detail::TypeError& e) {
                detail::ThrowNested(std::string(kExpected) + ", element " + std::to_string(i + 1), e);
            }
            lua_pop(L, 1);
        }
        return out;
    }
};

// Quaternions: {x, y, z, w}.
template <typename T, glm::qualifier Q>
struct Stack<glm::qua<T, Q>> {
    static void Push(lua_State* L, const glm::qua<T, Q>& q) {
        Stack<glm::vec<4, T, Q>>::Push(L, glm::vec<4, T, Q>(q.x, q.y, q.z, q.w));
    }
    static glm::qua<T, Q> Get(lua_State* L, int index) {
        const glm::vec<4, T, Q> v = Stack<glm::vec<4, T, Q>>::Get(L, index);
        return glm::qua<T, Q>(v.w, v.x, v.y, v.z);  // glm takes w first
    }
};

template <>
struct Stack<LuaFunction> {
    static void Push(lua_State* L, const LuaFunction& fn) { fn.Push(L); }
    static LuaFunction Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) return LuaFunction();
        if (lua_type(L, index) != LUA_TFUNCTION) {
            // Anything callable will do.
            if (luaL_getmetafield(L, index, "__call") == LUA_TNIL)
                detail::ThrowTypeError(L, index, "function");
            lua_pop(L, 1);
        }
        return LuaFunction::FromStack(L, index);
    }
};

template <>
struct Stack<LuaTable> {
    static void Push(lua_State* L, const LuaTable& table) { table.Push(L); }
    static LuaTable Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) return LuaTable();
        if (lua_type(L, index) != LUA_TTABLE) detail::ThrowTypeError(L, index, "table");
        return LuaTable::FromStack(L, index);
    }
};

template <>
struct Stack<LuaValue> {
    static void Push(lua_State* L, const LuaValue& value) { value.Push(L); }
    static LuaValue Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) return LuaValue();
        return LuaValue::FromStack(L, index);
    }
};

// Engine objects and other bound classes by pointer. Raw pointers of other classes only come in: the
// script cannot know how long such an object lives, so results use a value or a std::shared_ptr.
template <typename T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
    using Class = std::remove_const_t<T>;
    static void Push(lua_State* L, T* object) {
        static_assert(detail::kIsEngineObject<Class>,
                      "only engine objects cross to scripts by pointer; return a value or a std::shared_ptr");
        detail::PushEngineObject(L, const_cast<Class*>(object), typeid(Class));
    }
    static T* Get(lua_State* L, int index) { return Stack<Class>::Pointer(L, index); }
};

template <typename T>
struct Stack<engine::Ref<T>> {
    static void Push(lua_State* L, const engine::Ref<T>& ref) { Stack<T*>::Push(L, ref.Get()); }
    static engine::Ref<T> Get(lua_State* L, int index) { return engine::Ref<T>(Stack<T*>::Get(L, index)); }
};

template <typename T>
struct Stack<std::shared_ptr<T>> {
    using Class = std::remove_const_t<T>;
    static_assert(!detail::kIsEngineObject<Class>, "engine objects cross by pointer or engine::Ref");
    static void Push(lua_State* L, const std::shared_ptr<T>& value) {
        if (!value) {
            lua_pushnil(L);
            return;
        }
        detail::PushValueBox(L, std::const_pointer_cast<Class>(value), typeid(Class), true);
    }
    static std::shared_ptr<T> Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) return nullptr;
        Class* p = Stack<Class>::Pointer(L, index);
        if (p == nullptr) return nullptr;
        return std::shared_ptr<T>(detail::ToBox(L, index)->value, p);
    }
};

// Records: tables by field name. Engine objects described for their fields (components of scene files)
// still cross as handles.
template <typename T>
struct Stack<T, std::enable_if_t<engine::IsDescribed<T> && !detail::kIsEngineObject<T> &&
                                 !kDescribedCrossesAsHandle<T>>> {
    static void Push(lua_State* L, const T& record) {
        detail::EnsureStack(L, 3);
        lua_createtable(L, 0, static_cast<int>(std::tuple_size_v<decltype(engine::Describe<T>::Fields())>));
        engine::ForEachField<T>([&](const auto& field) {
            using Member = typename std::decay_t<decltype(field)>::MemberType;
            Stack<Member>::Push(L, record.*(field.pointer));
            lua_setfield(L, -2, field.name);  // a fresh table: no metamethods
        });
    }
    static T Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TTABLE) detail::ThrowTypeError(L, index, "table");
        index = lua_absindex(L, index);
        detail::NestingGuard guard;
        detail::EnsureStack(L, 2);
        T record{};
        engine::ForEachField<T>([&](const auto& field) {
            using Member = typename std::decay_t<decltype(field)>::MemberType;
            lua_pushstring(L, field.name);
            lua_rawget(L, index);
            if (!lua_isnil(L, -1)) {
                try {
                    record.*(field.pointer) = Stack<Member>::Get(L, -1);
                } catch (const detail::TypeError& e) {
                    detail::ThrowNested(std::string("field '") + field.name + "'", e);
                }
            }
            lua_pop(L, 1);
        });
        return record;
    }
};

namespace detail {

template <typename R>
constexpr int ResultCount() {
    if constexpr (std::is_void_v<R>)
        return 0;
    else if constexpr (IsTuple<R>::value)
        return static_cast<int>(std::tuple_size_v<R>);
    else
        return 1;
}

template <typename R>
R EmptyResult() {
    if constexpr (!std::is_void_v<R>) return R{};
}

// Views into Lua strings would outlive the values they point into.
template <typename T>
inline constexpr bool kOutlivesTheStack = !std::is_same_v<std::remove_cvref_t<T>, std::string_view> &&
                                          !std::is_same_v<std::remove_cvref_t<T>, const char*>;

template <typename T>
T ReadResult(lua_State* L, int index, int number) {
    static_assert(kOutlivesTheStack<T>, "read results as std::string, not std::string_view");
    try {
        return Stack<std::remove_cvref_t<T>>::Get(L, index);
    } catch (const TypeError& e) {
        throw LuaException("bad result #" + std::to_string(number) + " (" + e.what() + ")", "");
    }
}

template <typename Tuple, size_t... I>
Tuple ReadResults(lua_State* L, int first, std::index_sequence<I...>) {
    return Tuple{ReadResult<std::tuple_element_t<I, Tuple>>(L, first + static_cast<int>(I), I + 1)...};
}

// Pushes one value as Stack does, taking string literals and other arrays by their decayed type.
template <typename T>
void PushValue(lua_State* L, const T& value) {
    using Pushed = std::conditional_t<std::is_array_v<T>, const std::remove_extent_t<T>*, std::decay_t<T>>;
    Stack<Pushed>::Push(L, value);
}

}  // namespace detail

// std::function from and to scripts. A callable made from a Lua function holds its own reference; once
// the interpreter is disposed it does nothing and returns an empty result.
template <typename R, typename... A>
struct Stack<std::function<R(A...)>> {
    using Fn = std::function<R(A...)>;
    static Fn Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) return Fn();
        auto fn = std::make_shared<LuaFunction>(Stack<LuaFunction>::Get(L, index));
        return [fn](A... args) -> R { return fn->template Call<R>(args...); };
    }
    static void Push(lua_State* L, const Fn& fn);  // a C function calling fn, below
};

// LuaFunction and LuaTable templates.

template <typename R, typename... Args>
R LuaFunction::Call(const Args&... args) const {
    detail::EnvState* state = state_.get();
    if (state == nullptr || !state->alive || ref_ < 0) return detail::EmptyResult<R>();
    lua_State* L = state->L;
    const int ref = ref_;  // the call may destroy this holder: nothing below reads a member
    if constexpr (sizeof...(Args) == 0 && std::is_void_v<R>) {
        // The per-frame path: two stack slots, which Lua leaves free for C++ code, and no allocation.
        ++state->depth;
        lua_pushcfunction(L, &detail::MessageHandler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 0, -2) != LUA_OK) detail::ThrowCallFailure(state);
        lua_settop(L, -2);
        if (--state->depth == 0 && (state->closePending || state->orphaned)) detail::FinishDeferred(state);
        return;
    }
    detail::CallScope scope(state);
    if (!lua_checkstack(L, static_cast<int>(sizeof...(Args)) + 2)) throw LuaException("stack overflow", "");
    lua_pushcfunction(L, &detail::MessageHandler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    (detail::PushValue(L, args), ...);
    detail::PCall(L, static_cast<int>(sizeof...(Args)), detail::ResultCount<R>(), scope.Base() + 1);
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (detail::IsTuple<R>::value) {
        return detail::ReadResults<R>(L, scope.Base() + 2, std::make_index_sequence<std::tuple_size_v<R>>{});
    } else {
        return detail::ReadResult<R>(L, scope.Base() + 2, 1);
    }
}

namespace detail {
// Protected table access; the value read is left on top of the stack. Throw LuaException.
void GetField(lua_State* L, int tableRef, std::string_view key, int handlerIndex);
void GetIndex(lua_State* L, int tableRef, int64_t index, int handlerIndex);
// The value to store is on top of the stack.
void SetField(lua_State* L, int tableRef, std::string_view key, int handlerIndex);
void SetIndex(lua_State* L, int tableRef, int64_t index, int handlerIndex);

inline std::string KeyText(std::string_view key) {
    return "field '" + std::string(key) + "'";
}
inline std::string KeyText(int64_t index) {
    return "element " + std::to_string(index);
}
}  // namespace detail

template <typename T, typename Key>
T LuaTable::GetAny(const Key& key) const {
    static_assert(detail::kOutlivesTheStack<T>, "read fields as std::string, not std::string_view");
    detail::EnvState* state = state_.get();
    if (state == nullptr || !state->alive || ref_ < 0) return T{};
    lua_State* L = state->L;
    detail::CallScope scope(state);
    lua_pushcfunction(L, &detail::MessageHandler);
    if constexpr (std::is_same_v<Key, std::string_view>)
        detail::GetField(L, ref_, key, scope.Base() + 1);
    else
        detail::GetIndex(L, ref_, key, scope.Base() + 1);
    try {
        return Stack<T>::Get(L, -1);
    } catch (const detail::TypeError& e) {
        throw LuaException(detail::KeyText(key) + ": " + e.what(), "");
    }
}

template <typename T, typename Key>
void LuaTable::SetAny(const Key& key, const T& value) const {
    detail::EnvState* state = state_.get();
    if (state == nullptr || !state->alive || ref_ < 0) return;
    lua_State* L = state->L;
    detail::CallScope scope(state);
    lua_pushcfunction(L, &detail::MessageHandler);
    detail::PushValue(L, value);
    if constexpr (std::is_same_v<Key, std::string_view>)
        detail::SetField(L, ref_, key, scope.Base() + 1);
    else
        detail::SetIndex(L, ref_, key, scope.Base() + 1);
}

template <typename T>
T LuaTable::Get(std::string_view key) const {
    return GetAny<T>(key);
}
template <typename T>
T LuaTable::Get(int64_t index) const {
    return GetAny<T>(index);
}
template <typename T>
void LuaTable::Set(std::string_view key, const T& value) const {
    SetAny<T>(key, value);
}
template <typename T>
void LuaTable::Set(int64_t index, const T& value) const {
    SetAny<T>(index, value);
}

inline LuaFunction LuaTable::GetFunction(std::string_view key) const {
    return Get<LuaFunction>(key);
}
inline LuaTable LuaTable::GetTable(std::string_view key) const {
    return Get<LuaTable>(key);
}

}  // namespace binding

#include "binding/detail/Invoke.h"
