#pragma once
// Registers a C++ class for scripts: methods, static functions, properties seen as fields, constructors.
//
//   binding::ClassBinder<HexGrid>(env, "QV.Example.HexGrid")
//       .Constructor<int, int>()
//       .Property("Width", &HexGrid::Width)        // read-only: a getter and no setter
//       .Method("FindPath", &HexGrid::FindPath);
//
// Scripts reach the class table through namespace tables made on demand (QV, QV.Example) and call
//   QV.Example.HexGrid(3, 4)      a constructor, chosen by the number of arguments
//   grid:FindPath(a, b)           a method; its arguments count from #1 after the object
//   grid.Width, grid.Width = 5    a property (writing one without a setter is an error)
//   QV.AppMain.Instance           a static property; static functions are fields of the class table
//
// Callables may be member function pointers, data member pointers (properties, writable unless const),
// function pointers and lambdas; a lambda bound as a method takes the object first (T&, const T& or T*).
// Arguments are converted by binding::Stack; a wrong type raises a Lua error naming the argument:
//   "main.lua:3: bad argument #1 to 'QV.Example.HexGrid.FindPath' (number expected, got string)".
// A C++ exception thrown by a bound callable reaches the script as a Lua error with its what().
//
// Engine objects (engine::Object subclasses) cross as handles that hold an engine::Ref, one handle per object
// per interpreter, so == and table keys work. Once the engine destroys the object:
//   - IsNull(handle) and handle:IsNull() are true (IsNull(nil) too); the handle itself is never == nil in
//   Lua;
//   - calling any other method or reading or writing a property raises "object destroyed (in '<member>')".
// An engine class bound without Base has the members of the engine class it derives from: engine.Node,
// engine.Component or engine.Object (registered under those names when first needed), whatever the order
// in which the libraries bind them.
//   - C++ receives it as a null pointer or an empty engine::Ref; C++ returning such an object gives nil.
// Other classes cross by value (the script owns a copy, which the constructor makes) or by std::shared_ptr
// (shared with C++; one handle per pointer). Raw pointers of such classes only come in as arguments.
// A class bound with LiveWhile(test) has its shared objects behave like engine objects once the test fails.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "binding/detail/Classes.h"
#include "binding/detail/Invoke.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace binding {

namespace detail {

// The engine class whose members an engine class has until Base names another: the nearest of engine::Node,
// engine::Component and engine::Object above T.
template <typename T>
using EngineBaseOf = std::conditional_t<
    std::is_base_of_v<engine::Node, T> && !std::is_same_v<engine::Node, T>, engine::Node,
    std::conditional_t<std::is_base_of_v<engine::Component, T> && !std::is_same_v<engine::Component, T>,
                       engine::Component, engine::Object>>;

template <typename B>
constexpr const char* EngineBaseName() {
    if constexpr (std::is_same_v<B, engine::Node>)
        return "engine.Node";
    else if constexpr (std::is_same_v<B, engine::Component>)
        return "engine.Component";
    else
        return "engine.Object";
}

}  // namespace detail

template <typename T>
class ClassBinder {
  public:
    // Binding the same class again adds to it.
    ClassBinder(LuaEnv& env, std::string_view fullName)
        : L_(env.State()), info_(detail::RegisterClass(L_, typeid(T), fullName, detail::kIsEngineObject<T>)) {
        if constexpr (detail::kIsEngineObject<T> && !std::is_same_v<T, engine::Object>) {
            if (info_->base == nullptr) {
                using B = detail::EngineBaseOf<T>;
                if (detail::StateOf(L_)->FindClass(typeid(B)) == nullptr)
                    ClassBinder<B>(env, detail::EngineBaseName<B>());
                SetBaseTo<B>();
            }
        }
    }

    // Makes members bound on B visible on T; bind B first.
    template <typename B>
    ClassBinder& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>);
        SetBaseTo<B>();
        return *this;
    }

    // Shared objects of T count as gone once alive(object) answers false, as destroyed engine objects do:
    // pushing one gives nil, and a handle kept from before reads as destroyed. The handle still holds its
    // std::shared_ptr, so a call under way keeps the object. alive: a callable taking const T&.
    template <typename P>
    ClassBinder& LiveWhile(P alive) {
        static_assert(!detail::kIsEngineObject<T>, "engine objects are gone when the engine destroys them");
        info_->alive = [alive = std::move(alive)](const void* object) {
            return static_cast<bool>(alive(*static_cast<const T*>(object)));
        };
        return *this;
    }

    template <typename... Args>
    ClassBinder& Constructor() {
        static_assert(!detail::kIsEngineObject<T>, "the engine makes engine objects: bind a static function");
        auto make = [](Args... args) { return std::make_shared<T>(std::move(args)...); };
        detail::PushBound<decltype(make), detail::Shape::Free>(L_, make, info_->name);
        detail::AddConstructor(L_, info_, static_cast<int>(sizeof...(Args)));
        return *this;
    }

    template <typename F>
    ClassBinder& Method(const char* name, F fn) {
        detail::PushBound<F, detail::Shape::Method>(L_, std::move(fn), Qualified(name));
        detail::AddMember(L_, info_, detail::MemberKind::Method, name);
        return *this;
    }

    template <typename F>
    ClassBinder& StaticFunction(const char* name, F fn) {
        detail::PushBound<F, detail::Shape::Free>(L_, std::move(fn), Qualified(name));
        detail::AddMember(L_, info_, detail::MemberKind::StaticFunction, name);
        return *this;
    }

    // A getter alone is read-only, except a data member that is not const.
    template <typename G>
    ClassBinder& Property(const char* name, G getter) {
        if constexpr (std::is_member_object_pointer_v<G>) {
            AddGetter(name, getter);
            if constexpr (!std::is_const_v<detail::MemberType<G>>) AddSetter(name, getter);
        } else {
            AddGetter(name, std::move(getter));
        }
        return *this;
    }

    template <typename G, typename S>
    ClassBinder& Property(const char* name, G getter, S setter) {
        AddGetter(name, std::move(getter));
        AddSetter(name, std::move(setter));
        return *this;
    }

    template <typename G>
    ClassBinder& StaticProperty(const char* name, G getter) {
        detail::PushBound<G, detail::Shape::Free>(L_, std::move(getter), Qualified(name));
        detail::AddMember(L_, info_, detail::MemberKind::StaticGetter, name);
        return *this;
    }

    template <typename G, typename S>
    ClassBinder& StaticProperty(const char* name, G getter, S setter) {
        StaticProperty(name, std::move(getter));
        detail::PushBound<S, detail::Shape::Free>(L_, std::move(setter), Qualified(name));
        detail::AddMember(L_, info_, detail::MemberKind::StaticSetter, name);
        return *this;
    }

    // An enumeration nested in the class, as a table of its names: QV.NR.PageRoot.LayerType.popup is 2.
    // Scripts pass the numbers where the enumeration is taken.
    template <typename E>
    requires std::is_enum_v<E> ClassBinder& Enum(const char* name,
                                                 std::initializer_list<std::pair<const char*, E>> values) {
        std::vector<std::pair<const char*, lua_Integer>> numbers;
        numbers.reserve(values.size());
        for (const auto& [key, value] : values) numbers.emplace_back(key, static_cast<lua_Integer>(value));
        detail::AddConstantTable(L_, info_, name, numbers.data(), numbers.size());
        return *this;
    }

  private:
    std::string Qualified(const char* name) const { return info_->name + "." + name; }

    template <typename B>
    void SetBaseTo() {
        detail::SetBase(L_, info_, typeid(B),
                        [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    }

    template <typename G>
    void AddGetter(const char* name, G getter) {
        constexpr auto shape =
            std::is_member_object_pointer_v<G> ? detail::Shape::FieldGet : detail::Shape::Method;
        detail::PushBound<G, shape>(L_, std::move(getter), Qualified(name));
        detail::AddMember(L_, info_, detail::MemberKind::Getter, name);
    }

    template <typename S>
    void AddSetter(const char* name, S setter) {
        constexpr auto shape =
            std::is_member_object_pointer_v<S> ? detail::Shape::FieldSet : detail::Shape::Method;
        detail::PushBound<S, shape>(L_, std::move(setter), Qualified(name));
        detail::AddMember(L_, info_, detail::MemberKind::Setter, name);
    }

    lua_State* L_;
    detail::ClassInfo* info_;
};

}  // namespace binding
