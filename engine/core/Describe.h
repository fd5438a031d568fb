/*
 * Gives a record a compile-time list of its fields without changing its layout. The describing
 * macro counts its arguments, picks the list macro for that count and emits two free functions
 * that take a pointer to the record. The templates call those functions with a typed null pointer,
 * which only selects the overload and is never read. Code that walks a record asks IsDescribed
 * first, then uses Describe or ForEachField.
 */
#pragma once
// Member lists for records: one line names the fields that serializers and mappers walk.
//
//   struct VersionConfig { std::string version; std::string abConfigMd5; };
//   QV_DESCRIBE(VersionConfig, version, abConfigMd5)
//
// Put QV_DESCRIBE at namespace scope, in the namespace of the record. Then engine::Describe<T>::Fields()
// returns a tuple of engine::Field {name, member pointer}, in declaration order, and engine::IsDescribed<T>
// is true. For a record with private members, add QV_DESCRIBE_FRIEND(Type) inside it.

#include <tuple>
#include <type_traits>

namespace engine {

// Owner and Member are part of the type, so two fields of one record usually have different Field
// types and a list of them must be a tuple, not an array.
template <typename Owner, typename Member>
struct Field {
    const char* name;
    // Applied to an object as object.*pointer; it holds no object itself.
    Member Owner::*pointer;
    using OwnerType = Owner;
    using MemberType = Member;
};

// Lets the compiler deduce both types from the member pointer. For a member inherited from a base,
// &T::m has the base's pointer type, so Owner is the base and not T.
template <typename Owner, typename Member>
constexpr Field<Owner, Member> MakeField(const char* name, Member Owner::*pointer) {
    return {name, pointer};
}

// Specialised by QV_DESCRIBE through argument-dependent lookup of qvDescribeFields.
template <typename T, typename = void>
struct IsDescribedImpl : std::false_type {};
// Chosen only when a call to qvDescribeFields with a T* compiles; otherwise the false primary
// template stands. A T without its own description also matches through a described public base,
// since T* converts to the base pointer.
template <typename T>
struct IsDescribedImpl<T, std::void_t<decltype(qvDescribeFields(static_cast<T*>(nullptr)))>>
    : std::true_type {};
// References and const are stripped first, so decltype of a const reference parameter can be
// tested directly.
template <typename T>
inline constexpr bool IsDescribed = IsDescribedImpl<std::remove_cvref_t<T>>::value;

// Use it only where IsDescribed<T> is true, because the calls inside do not compile for other
// types. T must be a plain type here: unlike IsDescribed, nothing strips a reference.
template <typename T>
struct Describe {
    static constexpr auto Fields() { return qvDescribeFields(static_cast<T*>(nullptr)); }
    static constexpr const char* Name() { return qvDescribeName(static_cast<T*>(nullptr)); }
};

// Calls fn(field) for each described field of T, in order.
template <typename T, typename Fn>
constexpr void ForEachField(Fn&& fn) {
    // The comma fold runs fn from left to right and drops its results, so a field cannot stop the
    // walk. fn must accept every Field type in the record, as a generic lambda does. An empty
    // tuple calls nothing.
    std::apply([&](const auto&... field) { (fn(field), ...); }, Describe<T>::Fields());
}

}  // namespace engine

// The ## operator pastes its operands unexpanded, so this must be reached through the macro below,
// which expands the count to a number first.
#define QV_DESCRIBE_PP_CAT_(a, b) a##b
#define QV_DESCRIBE_PP_CAT(a, b) QV_DESCRIBE_PP_CAT_(a, b)
// Returns its 33rd argument. The real arguments push the descending numbers to the right, so the
// number that lands on N is their count.
#define QV_DESCRIBE_PP_NARGS_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17,   \
                              _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, N, \
                              ...)                                                                          \
    N
// With 3 fields, the 33rd argument is the 30th number of the list, which is 3. An empty list still
// counts as one argument, hence the separate macro for records without fields.
#define QV_DESCRIBE_PP_NARGS(...)                                                                          \
    QV_DESCRIBE_PP_NARGS_(__VA_ARGS__, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, \
                          15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)
// The name is the member's spelling in the source, so renaming a member also changes the name that
// field walkers see. The leading :: makes this work from any namespace.
#define QV_DESCRIBE_F(T, m) ::engine::MakeField(#m, &T::m)
// Ends the chain: the last field has no comma after it.
#define QV_DESCRIBE_1(T, a) QV_DESCRIBE_F(T, a)
// Each step emits one field and hands the rest to the macro one lower. Separate numbered macros
// are needed because a macro does not expand inside itself. QV_DESCRIBE_2(T, x, y) gives
// MakeField("x", &T::x), MakeField("y", &T::y).
#define QV_DESCRIBE_2(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_1(T, __VA_ARGS__)
#define QV_DESCRIBE_3(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_2(T, __VA_ARGS__)
#define QV_DESCRIBE_4(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_3(T, __VA_ARGS__)
#define QV_DESCRIBE_5(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_4(T, __VA_ARGS__)
#define QV_DESCRIBE_6(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_5(T, __VA_ARGS__)
#define QV_DESCRIBE_7(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_6(T, __VA_ARGS__)
#define QV_DESCRIBE_8(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_7(T, __VA_ARGS__)
#define QV_DESCRIBE_9(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_8(T, __VA_ARGS__)
#define QV_DESCRIBE_10(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_9(T, __VA_ARGS__)
#define QV_DESCRIBE_11(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_10(T, __VA_ARGS__)
#define QV_DESCRIBE_12(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_11(T, __VA_ARGS__)
#define QV_DESCRIBE_13(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_12(T, __VA_ARGS__)
#define QV_DESCRIBE_14(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_13(T, __VA_ARGS__)
#define QV_DESCRIBE_15(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_14(T, __VA_ARGS__)
#define QV_DESCRIBE_16(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_15(T, __VA_ARGS__)
#define QV_DESCRIBE_17(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_16(T, __VA_ARGS__)
#define QV_DESCRIBE_18(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_17(T, __VA_ARGS__)
#define QV_DESCRIBE_19(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_18(T, __VA_ARGS__)
#define QV_DESCRIBE_20(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_19(T, __VA_ARGS__)
#define QV_DESCRIBE_21(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_20(T, __VA_ARGS__)
#define QV_DESCRIBE_22(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_21(T, __VA_ARGS__)
#define QV_DESCRIBE_23(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_22(T, __VA_ARGS__)
#define QV_DESCRIBE_24(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_23(T, __VA_ARGS__)
#define QV_DESCRIBE_25(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_24(T, __VA_ARGS__)
#define QV_DESCRIBE_26(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_25(T, __VA_ARGS__)
#define QV_DESCRIBE_27(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_26(T, __VA_ARGS__)
#define QV_DESCRIBE_28(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_27(T, __VA_ARGS__)
#define QV_DESCRIBE_29(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_28(T, __VA_ARGS__)
#define QV_DESCRIBE_30(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_29(T, __VA_ARGS__)
#define QV_DESCRIBE_31(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_30(T, __VA_ARGS__)
// The top of the chain. A higher limit needs more macros here, and more parameters and numbers in
// the two counting macros, all in step.
#define QV_DESCRIBE_32(T, a, ...) QV_DESCRIBE_F(T, a), QV_DESCRIBE_31(T, __VA_ARGS__)

// Describes a record: its name (for messages) and its fields in order. At most 32 fields.
#define QV_DESCRIBE(Type, ...)                                                                       \
    [[maybe_unused]] inline constexpr auto qvDescribeFields(Type*) {                                 \
        return std::make_tuple(                                                                      \
            QV_DESCRIBE_PP_CAT(QV_DESCRIBE_, QV_DESCRIBE_PP_NARGS(__VA_ARGS__))(Type, __VA_ARGS__)); \
    }                                                                                                \
    [[maybe_unused]] inline constexpr const char* qvDescribeName(Type*) {                            \
        return #Type;                                                                                \
    }

// A record with no fields.
#define QV_DESCRIBE_EMPTY(Type)                                           \
    [[maybe_unused]] inline constexpr auto qvDescribeFields(Type*) {      \
        return std::tuple<>();                                            \
    }                                                                     \
    [[maybe_unused]] inline constexpr const char* qvDescribeName(Type*) { \
        return #Type;                                                     \
    }

// Inside a record with private fields: lets its QV_DESCRIBE read them.
#define QV_DESCRIBE_FRIEND(Type) friend constexpr auto qvDescribeFields(Type*);
