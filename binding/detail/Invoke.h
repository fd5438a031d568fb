#pragma once
// C++ callables as Lua C functions: reading typed arguments, pushing results, and the error boundary.
//
// Every C function we give Lua is Thunk<Body>. Body runs inside Protect, which turns a C++ exception into
// an error message once Body's frames are gone; Thunk then raises it. Thunk itself holds no object with a
// destructor, so raising from it is safe however Lua unwinds.

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <lua.hpp>

#include "binding/LuaStack.h"

namespace binding::detail {

inline constexpr int kRaise = -1;      // the message on top gets the script position in front
inline constexpr int kRaiseAsIs = -2;  // the message already carries one (a nested script error)

int Protect(lua_State* L, int (*body)(lua_State*));
// Raises the message on top of the stack. Never returns.
int RaiseError(lua_State* L, int how);

// A string argument of a module function, or the "bad argument" error naming the function.
inline std::string_view CheckString(lua_State* L, int index, const char* function) {
    if (lua_type(L, index) != LUA_TSTRING)
        throw std::runtime_error(std::string("bad argument #") + std::to_string(index) + " to '" + function +
                                 "' (string expected, got " + TypeNameAt(L, index) + ")");
    size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    return {text, size};
}

template <int (*Body)(lua_State*)>
int Thunk(lua_State* L) {
    const int results = Protect(L, Body);
    if (results < 0) return RaiseError(L, results);
    return results;
}

// A callable kept in the userdata upvalue of its C closure; the shared holder metatable's __gc destroys it.
struct HolderBase {
    explicit HolderBase(std::string n) : name(std::move(n)) {}
    void (*destroy)(HolderBase*) = nullptr;
    std::string name;  // for messages: "QV.Example.HexGrid.FindPath"
};

template <typename F>
struct Holder : HolderBase {
    Holder(F f, std::string n) : HolderBase(std::move(n)), fn(std::move(f)) {
        destroy = [](HolderBase* self) { static_cast<Holder*>(self)->~Holder(); };
    }
    F fn;
};

void SetHolderMetatable(lua_State* L);

template <typename F>
Holder<F>& HolderOf(lua_State* L) {
    return *static_cast<Holder<F>*>(static_cast<HolderBase*>(lua_touserdata(L, lua_upvalueindex(1))));
}

// Pushes a C closure running thunk, with a holder of fn as its upvalue.
template <typename F>
void PushClosure(lua_State* L, F fn, std::string name, lua_CFunction thunk) {
    EnsureStack(L, 3);
    void* memory = lua_newuserdatauv(L, sizeof(Holder<F>), 0);
    HolderBase* holder = new (memory) Holder<F>(std::move(fn), std::move(name));
    static_cast<void>(holder);
    SetHolderMetatable(L);
    lua_pushcclosure(L, thunk, 1);
}

// Signatures of function pointers, member function pointers and function objects.
template <typename F, typename = void>
struct FunctionTraits;

template <typename R, typename... A>
struct FunctionTraits<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr bool kMember = false;
};
template <typename R, typename... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};

template <typename R, typename C, typename... A>
struct FunctionTraits<R (C::*)(A...)> {
    using Result = R;
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr bool kMember = true;
};
template <typename R, typename C, typename... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (C::*)(A...)> {};
template <typename R, typename C, typename... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : FunctionTraits<R (C::*)(A...)> {};
template <typename R, typename C, typename... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : FunctionTraits<R (C::*)(A...)> {};

template <typename F>
struct FunctionTraits<F, std::void_t<decltype(&F::operator())>> {
    using Op = FunctionTraits<decltype(&F::operator())>;
    using Result = typename Op::Result;
    using Args = typename Op::Args;
    static constexpr bool kMember = false;
};

template <typename F>
struct MemberPointer;
template <typename M, typename C>
struct MemberPointer<M C::*> {
    using Class = C;
    using Type = M;
};
template <typename F>
using MemberClass = typename MemberPointer<F>::Class;
template <typename F>
using MemberType = typename MemberPointer<F>::Type;

template <typename Tuple>
struct TupleTail;
template <typename First, typename... Rest>
struct TupleTail<std::tuple<First, Rest...>> {
    using Type = std::tuple<Rest...>;
};

// One declared parameter: references to bound classes read as a pointer into the handle, the rest as
// values converted by Stack.
template <typename A>
struct ArgReader {
    using D = std::remove_cvref_t<A>;
    static constexpr bool kByPointer = std::is_lvalue_reference_v<A> && requires { Stack<D>::kBoxed; };
    using Held = std::conditional_t<kByPointer, D*, D>;

    static Held Read(lua_State* L, int index) {
        if constexpr (kByPointer) {
            D* p = Stack<D>::Pointer(L, index);
            if (p == nullptr) {
                if (lua_isnoneornil(L, index)) ThrowTypeError(L, index, ClassNameOf(L, typeid(D)));
                throw TypeError("object destroyed");
            }
            return p;
        } else {
            return Stack<D>::Get(L, index);
        }
    }
    static A Pass(Held& held) {
        if constexpr (kByPointer)
            return *held;
        else if constexpr (std::is_lvalue_reference_v<A>)
            return held;
        else
            return static_cast<A>(std::move(held));
    }
};

[[noreturn]] void ThrowArgError(const HolderBase& holder, int number, const TypeError& error);
[[noreturn]] void ThrowSelfError(lua_State* L, const HolderBase& holder, std::type_index type,
                                 const TypeError* error);

template <typename A>
typename ArgReader<A>::Held ReadArg(lua_State* L, int index, int number, const HolderBase& holder) {
    try {
        return ArgReader<A>::Read(L, index);
    } catch (const TypeError& e) {
        ThrowArgError(holder, number, e);
    }
}

// The object a method runs on, at index 1; a destroyed engine object raises "object destroyed".
template <typename C>
C* ReadSelf(lua_State* L, const HolderBase& holder) {
    C* self = nullptr;
    try {
        self = Stack<C>::Pointer(L, 1);
    } catch (const TypeError& e) {
        ThrowSelfError(L, holder, typeid(C), &e);
    }
    if (self == nullptr) ThrowSelfError(L, holder, typeid(C), nullptr);
    return self;
}

template <typename R>
int PushResult(lua_State* L, const std::remove_reference_t<R>& result) {
    using D = std::remove_cvref_t<R>;
    if constexpr (IsTuple<D>::value) {
        EnsureStack(L, static_cast<int>(std::tuple_size_v<D>));
        std::apply([&](const auto&... values) { (PushValue(L, values), ...); }, result);
        return static_cast<int>(std::tuple_size_v<D>);
    } else if constexpr (kIsEngineObject<D>) {
        Stack<D*>::Push(L, const_cast<D*>(&result));  // a reference to an engine object
        return 1;
    } else {
        Stack<D>::Push(L, result);
        return 1;
    }
}

template <typename Args, typename Fn, size_t... I>
int InvokeWith(lua_State* L, int first, const HolderBase& holder, Fn&& fn, std::index_sequence<I...>) {
    using Held = std::tuple<typename ArgReader<std::tuple_element_t<I, Args>>::Held...>;
    // Braces: arguments are read left to right, so the first bad one is the one reported.
    Held held{ReadArg<std::tuple_element_t<I, Args>>(L, first + static_cast<int>(I), static_cast<int>(I) + 1,
                                                     holder)...};
    using R = decltype(fn(ArgReader<std::tuple_element_t<I, Args>>::Pass(std::get<I>(held))...));
    if constexpr (std::is_void_v<R>) {
        fn(ArgReader<std::tuple_element_t<I, Args>>::Pass(std::get<I>(held))...);
        return 0;
    } else {
        decltype(auto) result = fn(ArgReader<std::tuple_element_t<I, Args>>::Pass(std::get<I>(held))...);
        return PushResult<R>(L, result);
    }
}

template <typename Args, typename Fn>
int Invoke(lua_State* L, int first, const HolderBase& holder, Fn&& fn) {
    return InvokeWith<Args>(L, first, holder, std::forward<Fn>(fn),
                            std::make_index_sequence<std::tuple_size_v<Args>>{});
}

enum class Shape {
    Free,    // every Lua argument is a parameter
    Method,  // argument 1 is the object: a member function, or a callable taking the object first
    FieldGet,
    FieldSet,
};

template <typename F, Shape S>
int CallBody(lua_State* L) {
    Holder<F>& holder = HolderOf<F>(L);
    if constexpr (S == Shape::FieldGet || S == Shape::FieldSet) {
        static_assert(std::is_member_object_pointer_v<F>);
        using C = MemberClass<F>;
        using M = MemberType<F>;
        C* self = ReadSelf<C>(L, holder);
        if constexpr (S == Shape::FieldGet) {
            return PushResult<const M&>(L, self->*holder.fn);
        } else {
            self->*holder.fn = ReadArg<M>(L, 2, 1, holder);
            return 0;
        }
    } else {
        using Traits = FunctionTraits<F>;
        using Args = typename Traits::Args;
        if constexpr (S == Shape::Free) {
            return Invoke<Args>(L, 1, holder, holder.fn);
        } else if constexpr (Traits::kMember) {
            using C = std::remove_const_t<typename Traits::Class>;
            C* self = ReadSelf<C>(L, holder);
            auto call = [&](auto&&... a) -> decltype(auto) {
                return (self->*holder.fn)(std::forward<decltype(a)>(a)...);
            };
            return Invoke<Args>(L, 2, holder, call);
        } else {
            using SelfParam = std::tuple_element_t<0, Args>;
            using C = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<SelfParam>>>;
            C* self = ReadSelf<C>(L, holder);
            auto call = [&](auto&&... a) -> decltype(auto) {
                if constexpr (std::is_pointer_v<std::remove_cvref_t<SelfParam>>)
                    return holder.fn(self, std::forward<decltype(a)>(a)...);
                else
                    return holder.fn(*self, std::forward<decltype(a)>(a)...);
            };
            return Invoke<typename TupleTail<Args>::Type>(L, 2, holder, call);
        }
    }
}

template <typename F, Shape S>
void PushBound(lua_State* L, F fn, std::string name) {
    PushClosure(L, std::move(fn), std::move(name), &Thunk<&CallBody<F, S>>);
}

}  // namespace binding::detail

namespace binding {

template <typename R, typename... A>
void Stack<std::function<R(A...)>>::Push(lua_State* L, const Fn& fn) {
    if (!fn) {
        lua_pushnil(L);
        return;
    }
    detail::PushBound<Fn, detail::Shape::Free>(L, fn, "function");
}

}  // namespace binding
