#pragma once
// The per-component property registry of the data-binding facility: members of component (or other engine
// object) types, reachable by name, each with a typed getter and setter. The reflection proxy factory makes
// its proxies from here.
//
//   PropertyRegistry::Register<Label, int32_t>("count", &Label::Count, &Label::SetCount);
//
// Register on the main thread at start-up.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/databinding/TargetProxy.h"

namespace engine::databinding {

namespace detail {

// A proxy over a registered member of value type V: its own typed pair calls the accessors directly.
template <typename V>
class MemberProxy : public TargetProxy {
  public:
    using Getter = std::function<V(Object&)>;
    using Setter = std::function<void(Object&, const V&)>;
    MemberProxy(Object* target, std::string member, const Getter* get, const Setter* set)
        : target_(target),
          member_(std::move(member)),
          get_(get != nullptr && *get ? get : nullptr),
          set_(set != nullptr && *set ? set : nullptr) {
        if (set_ != nullptr) SetTypedSetter(&DirectSet);
    }

    Object* Target() const override { return target_.Get(); }
    const std::string& MemberName() const override { return member_; }
    TypeCode GetTypeCode() const override { return ValueTraits<V>::kCode; }
    MemberKind Kind() const override { return ValueTraits<V>::kKind; }
    bool IsSettable() const override { return set_ != nullptr; }
    bool IsReadable() const override { return get_ != nullptr; }

    void SetValue(const BoxedValue& value) override {
        const BoxedValue converted = ConvertSafe(value, ValueTraits<V>::kCode, ValueTraits<V>::kKind);
        if (const V* v = std::get_if<V>(&converted)) Write(*v);
    }
    BoxedValue GetValue() const override { return BoxedValue(Read()); }

    void Write(const V& v) {
        Object* target = target_.Get();
        if (target != nullptr && set_ != nullptr) (*set_)(*target, v);
    }
    V Read() const {
        Object* target = target_.Get();
        return target != nullptr && get_ != nullptr ? (*get_)(*target) : V{};
    }

  private:
    static bool DirectSet(TargetProxy& proxy, const BoxedValue& value) {
        V v{};
        if (!TryUnbox(value, v)) return false;
        static_cast<MemberProxy&>(proxy).Write(v);
        return true;
    }

    Ref<Object> target_;
    std::string member_;
    const Getter* get_;  // owned by the registry, which lives as long as the process; null when absent
    const Setter* set_;
};

#define QV_DATABIND_OVERRIDE(Name, Type)                      \
    template <>                                               \
    class TypedMemberProxy<Type> : public MemberProxy<Type> { \
      public:                                                 \
        using MemberProxy<Type>::MemberProxy;                 \
        void Set##Name(const Type& v) override { Write(v); }  \
        Type Get##Name() const override { return Read(); }    \
    };
template <typename V>
class TypedMemberProxy;
QV_DATABIND_TYPED(QV_DATABIND_OVERRIDE)
#undef QV_DATABIND_OVERRIDE

// A proxy over a member registered as a pair of member functions of T: its typed pair calls them straight,
// with no type-erased hop, since data binding writes such members every frame.
template <typename T, typename V>
class MethodMemberProxy : public TargetProxy {
  public:
    using Getter = V (T::*)() const;
    using Setter = void (T::*)(V);
    MethodMemberProxy(Object* target, std::string member, Getter get, Setter set)
        : target_(target), member_(std::move(member)), get_(get), set_(set) {
        if (set_ != nullptr) this->SetTypedSetter(&DirectSet);
    }

    Object* Target() const override { return target_.Get(); }
    const std::string& MemberName() const override { return member_; }
    TypeCode GetTypeCode() const override { return ValueTraits<V>::kCode; }
    MemberKind Kind() const override { return ValueTraits<V>::kKind; }
    bool IsSettable() const override { return set_ != nullptr; }
    bool IsReadable() const override { return get_ != nullptr; }

    void SetValue(const BoxedValue& value) override {
        const BoxedValue converted = ConvertSafe(value, ValueTraits<V>::kCode, ValueTraits<V>::kKind);
        if (const V* v = std::get_if<V>(&converted)) Write(*v);
    }
    BoxedValue GetValue() const override { return BoxedValue(Read()); }

  protected:
    void Write(const V& v) {
        Object* target = target_.Get();
        if (target != nullptr && set_ != nullptr) (static_cast<T*>(target)->*set_)(v);
    }
    V Read() const {
        Object* target = target_.Get();
        return target != nullptr && get_ != nullptr ? (static_cast<const T*>(target)->*get_)() : V{};
    }

  private:
    static bool DirectSet(TargetProxy& proxy, const BoxedValue& value) {
        V v{};
        if (!TryUnbox(value, v)) return false;
        static_cast<MethodMemberProxy&>(proxy).Write(v);
        return true;
    }

    Ref<Object> target_;
    std::string member_;
    Getter get_;  // null when absent
    Setter set_;
};

#define QV_DATABIND_METHOD_OVERRIDE(Name, Type)                           \
    template <typename T>                                                 \
    class TypedMethodProxy<T, Type> : public MethodMemberProxy<T, Type> { \
      public:                                                             \
        using MethodMemberProxy<T, Type>::MethodMemberProxy;              \
        void Set##Name(const Type& v) override { this->Write(v); }        \
        Type Get##Name() const override { return this->Read(); }          \
    };
template <typename T, typename V>
class TypedMethodProxy;
QV_DATABIND_TYPED(QV_DATABIND_METHOD_OVERRIDE)
#undef QV_DATABIND_METHOD_OVERRIDE

}  // namespace detail

class PropertyRegistry {
  public:
    struct Entry {
        std::string member;
        TypeCode code;
        MemberKind kind;
        std::function<bool(const Object&)> accepts;  // the target is of the registered type
        std::function<std::unique_ptr<TargetProxy>(Object*)> make;
    };

    // T is the owner type (an engine object type); either accessor may be empty (not readable, not settable).
    template <typename T, typename V>
    static void Register(std::string member, std::function<V(const T&)> get,
                         std::function<void(T&, const V&)> set) {
        typename detail::MemberProxy<V>::Getter getter;
        typename detail::MemberProxy<V>::Setter setter;
        if (get) getter = [get](Object& o) { return get(static_cast<T&>(o)); };
        if (set) setter = [set](Object& o, const V& v) { set(static_cast<T&>(o), v); };
        Add<T, V>(std::move(member), std::move(getter), std::move(setter));
    }
    // Member function shorthand; the accessors are called straight from the proxy.
    template <typename T, typename V>
    static void Register(std::string member, V (T::*get)() const, void (T::*set)(V)) {
        static_assert(std::is_base_of_v<Object, T>);
        Entry entry{member, ValueTraits<V>::kCode, ValueTraits<V>::kKind,
                    [](const Object& o) { return dynamic_cast<const T*>(&o) != nullptr; },
                    [member, get, set](Object* target) -> std::unique_ptr<TargetProxy> {
                        return std::make_unique<detail::TypedMethodProxy<T, V>>(target, member, get, set);
                    }};
        Add(std::move(entry));
    }

    // The entry for a member of the target's type (or one of its bases); the latest registration wins.
    static const Entry* Find(const Object& target, std::string_view member);

  private:
    template <typename T, typename V>
    static void Add(std::string member, typename detail::MemberProxy<V>::Getter get,
                    typename detail::MemberProxy<V>::Setter set) {
        static_assert(std::is_base_of_v<Object, T>);
        auto getter = std::make_shared<typename detail::MemberProxy<V>::Getter>(std::move(get));
        auto setter = std::make_shared<typename detail::MemberProxy<V>::Setter>(std::move(set));
        Entry entry{member, ValueTraits<V>::kCode, ValueTraits<V>::kKind,
                    [](const Object& o) { return dynamic_cast<const T*>(&o) != nullptr; },
                    [member, getter, setter](Object* target) -> std::unique_ptr<TargetProxy> {
                        return std::make_unique<detail::TypedMemberProxy<V>>(target, member, getter.get(),
                                                                             setter.get());
                    }};
        Add(std::move(entry));
    }
    static void Add(Entry entry);
};

}  // namespace engine::databinding
