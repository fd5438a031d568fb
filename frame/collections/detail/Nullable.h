#pragma once
// Which item types can hold "no object": the containers' reference types.

#include <memory>
#include <type_traits>

#include "engine/core/Object.h"

namespace QVFramework::detail {

template <typename T>
struct IsNullableImpl : std::is_pointer<T> {};
template <typename T>
struct IsNullableImpl<std::shared_ptr<T>> : std::true_type {};
template <typename T, typename D>
struct IsNullableImpl<std::unique_ptr<T, D>> : std::true_type {};
template <typename T>
struct IsNullableImpl<engine::Ref<T>> : std::true_type {};

template <typename T>
inline constexpr bool IsNullable = IsNullableImpl<std::remove_cv_t<T>>::value;

}  // namespace QVFramework::detail
