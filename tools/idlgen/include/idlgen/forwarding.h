// Forwarding templates: a class that serves an interface through a shared implementation part (the
// transport object, a factory part, an entity's data object) does not write one forwarding line
// per member. kx_add_idl(... FORWARDING) generates, per interface I of a description marked
// [forwarded] or forwarded by a class skeleton of the description (idl/README.md),
//
//   template <class Derived, class Base> class KxForward<I, Derived, Base> : public Base
//
// whose members (every member of I and of its bases, up to IUnknown or IDispatch) call the
// same-named operation of Derived's implementation part with the parameters unchanged. Base is I or
// a class derived from it (IDispatchImpl<I>, KxServerCalls<I, ...>); Derived, the class being
// built, names its part with a public accessor
//
//   TPart& KxImpl();      // e.g. `TQuillonComObject& KxImpl() { return *this; }`
//
// Per member, at compile time:
// - the part has an operation of that name callable with the member's parameters and returning
//   an HRESULT: the member calls it;
// - otherwise Derived (or a class between the template and Derived) must answer the member itself;
//   if nothing does, the build fails naming the member.
// A member the class answers itself always wins (the generated members are ordinary overrides).
// Members marked [server_function] are not generated: KxServerCalls<I, ...> answers them, so a
// class that uses both writes KxForward<I, Derived, KxServerCalls<I, ...>>.
//
// When the part is a base of the class, make it a base of Base (KxBases<TPart, ...>), not a sibling
// of the template: the forwarded members then hide the part's same-named operations, so a call by
// name on the class (`object.Login(...)`) is not ambiguous. The same holds for several method
// tables of one chain (two subobjects of I's base): under one KxForward, each member overrides both.
//
// The member bodies live in <stem>_forward.inl, included only by the .cpp that instantiates them:
//   header:  class TThing : public KxForward<IThing, TThing, IDispatchImpl<IThing>> { ... };
//            extern template class KxForward<IThing, TThing, IDispatchImpl<IThing>>;
//   .cpp:    #include "<stem>_forward.inl"
//            template class KxForward<IThing, TThing, IDispatchImpl<IThing>>;
#pragma once

#include <concepts>
#include <type_traits>

#include "kx/oaidl.h"

template <class I>
inline constexpr bool kKxForwardingGenerated = false;

// Chosen only when no generated template of I is visible: the build fails naming what to do
// instead of at an incomplete base class.
template <class I, class Derived, class Base>
class KxForward {
  static_assert(kKxForwardingGenerated<I>,
                "KxForward<I, ...>: no forwarding template of I is visible: mark I [forwarded] in its "
                "description and include the <part>_forward.h of the part declaring it");
};

// A wrapper around another object of I (a test double that records what reaches a real object,
// for instance): every member of I and of its bases, [server_function] members included, calls
//
//   template <class F> HRESULT KxDelegateCall(const char16_t* member, F&& call);
//
// of Derived, where call(I* target) makes the same call on the target with the parameters
// unchanged. Generated for the interfaces marked [delegated], defined whole in <stem>_forward.inl,
// which the wrapper's .cpp includes.
template <class I, class Derived, class Base>
class KxDelegate {
  static_assert(kKxForwardingGenerated<I>,
                "KxDelegate<I, ...>: no delegating template of I is visible: mark I [delegated] in its "
                "description and include the <part>_forward.inl of the part declaring it");
};

// Several bases gathered as the one Base of a KxForward.
template <class... Bases>
struct KxBases : public Bases... {};

// Derived's implementation part. Forwarding to an object that is itself an I would call the
// forwarding member again, so that is refused at compile time.
template <class I, class Derived>
auto& KxForwardPart(Derived& object) {
  auto& part = object.KxImpl();
  static_assert(!std::is_base_of_v<I, std::remove_cvref_t<decltype(part)>>,
                "KxForward: the implementation part must not be an object of the forwarded interface");
  return part;
}

// The body of one generated member: `arguments` is the parenthesised parameter list. Used inside
// members of a KxForward specialisation only (it names KxForward, Derived and KxPart()).
#define KX_FORWARD_TO_PART(member, arguments)                                                   \
  if constexpr (requires {                                                                       \
                  { this->KxPart().member arguments } -> std::convertible_to<HRESULT>;           \
                }) {                                                                             \
    return this->KxPart().member arguments;                                                      \
  } else {                                                                                       \
    static_assert(                                                                               \
        requires { requires !std::is_same_v<decltype(&Derived::member), decltype(&KxForward::member)>; }, \
        "KxForward: the implementation part has no operation " #member                            \
        " for these parameters, and the class does not answer " #member " itself");               \
    return E_UNEXPECTED; /* not reached: a member of the class overrides this one */              \
  }
