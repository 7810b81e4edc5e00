// The body of a member that a class skeleton without a level forwards (idl/README.md "Class
// skeletons without a level"): the same-named operation of the class D's data member `part`,
// called with the member's parameters through the method boundary under the log name and the
// interface given. Used inside members of a generated skeleton only (it names D and `this`).
//
// Per member, at compile time: the part has an operation of that name callable with the
// parameters and returning an HRESULT, and the member calls it; otherwise D must answer the
// member itself, and the build fails naming the member if it does not.
#pragma once

#include <concepts>
#include <type_traits>

#include "runtime/com/method_boundary.h"

#define KX_SKELETON_FORWARD(Skeleton, part, member, arguments, log, I)                                      \
  if constexpr (requires(D & d_) {                                                                          \
                  { d_.part.member arguments } -> std::convertible_to<HRESULT>;                              \
                }) {                                                                                        \
    return KxMethod(static_cast<D*>(this), log, KxIidOf<I>(),                                               \
                    [&]() -> HRESULT { return static_cast<D*>(this)->part.member arguments; });             \
  } else {                                                                                                  \
    static_assert(requires { requires !std::is_same_v<decltype(&D::member), decltype(&Skeleton::member)>; }, \
                  "the data member " #part " has no operation " #member                                     \
                  " for these parameters, and the class does not answer " #member " itself");               \
    return E_UNEXPECTED; /* not reached: a member of the class overrides this one */                       \
  }
