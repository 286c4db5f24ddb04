// Reading the bits of one trivially copyable value as another type.
#pragma once

#include <type_traits>

namespace nightjar {

// std::bit_cast's job, through the builtin that g++ and clang share: the C++
// library of the browser build does not have std::bit_cast yet.
template <typename To, typename From>
constexpr To bitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "both types have the same size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  return __builtin_bit_cast(To, from);
}

}  // namespace nightjar
