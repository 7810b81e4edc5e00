// Installs a value through a replaceable maker's setter (`Previous Set(Value)`, or
// `Previous Set(Key, Value)` for a keyed one) and puts the previous value back when it goes out of
// scope, also when a failed ASSERT leaves the test early. Guards restore in reverse order of
// installation, as any C++ objects end.
//
//   kxtest::SeamGuard lists(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
//   kxtest::SeamGuard types(&Global::SetCustomizationSectionMaker, CustomizationSectionId::kTypes, &MakeTypes);
//
// A fixture holds one as a member, or as a std::optional emplaced in SetUp:
//
//   kxtest::SeamGuard<Global::PlainListMaker> lists_{&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList};
//   std::optional<kxtest::SeamGuard<Global::CustomizationMaker>> root_;
//   root_.emplace(&Global::SetCustomizationMaker, &Global::MakeCustomization);
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

namespace kxtest {

template <class Value, class... Key>
class SeamGuard {
  static_assert(sizeof...(Key) <= 1, "a seam takes at most one key before its value");

 public:
  using Setter = Value (*)(Key..., Value);

  SeamGuard(Setter set, Key... key, Value value)
      : set_(set), key_(key...), previous_(set(key..., std::move(value))) {}
  ~SeamGuard() {
    std::apply([this](const Key&... key) { static_cast<void>(set_(key..., std::move(previous_))); }, key_);
  }
  SeamGuard(const SeamGuard&) = delete;
  SeamGuard& operator=(const SeamGuard&) = delete;

  // What was installed before, and comes back at the end.
  const Value& Previous() const { return previous_; }

 private:
  Setter set_;
  std::tuple<Key...> key_;
  Value previous_;
};

// The value's type comes from the setter alone: a null, a lambda or a function of a compatible
// type converts to it.
template <class Value>
SeamGuard(Value (*)(Value), std::type_identity_t<Value>) -> SeamGuard<Value>;
template <class Key, class Value>
SeamGuard(Value (*)(Key, Value), std::type_identity_t<Key>, std::type_identity_t<Value>) -> SeamGuard<Value, Key>;

}  // namespace kxtest
