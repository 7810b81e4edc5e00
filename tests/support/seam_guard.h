// Installs a value through a replaceable maker's setter (`Previous Set(Value)`, or
// `Previous Set(Key, Value)` for a keyed one) and puts the previous value back when it goes out of
// scope, also when a failed ASSERT leaves the test early. Nested guards restore in reverse order
// of installation, as scoped objects end.
//
//   kxtest::SeamGuard lists(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
//   kxtest::SeamGuard types(&Global::SetCustomizationSectionMaker, CustomizationSectionId::kTypes, &MakeTypes);
//
// A fixture holds one as a member, or installs through a SeamGuards list in SetUp:
//
//   kxtest::SeamGuard<Global::PlainListMaker> lists_{&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList};
//   kxtest::SeamGuards seams_;
//   seams_.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
#pragma once

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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

// Guards installed one after the other, restored in reverse order by Restore() or at the end of
// the list; only what was installed is restored, so a SetUp that fails half-way leaves the other
// seams alone.
class SeamGuards {
 public:
  SeamGuards() = default;
  SeamGuards(const SeamGuards&) = delete;
  SeamGuards& operator=(const SeamGuards&) = delete;
  ~SeamGuards() { Restore(); }

  template <class Value>
  void Install(Value (*set)(Value), std::type_identity_t<Value> value) {
    guards_.push_back(std::make_unique<Held<SeamGuard<Value>>>(set, std::move(value)));
  }
  template <class Key, class Value>
  void Install(Value (*set)(Key, Value), std::type_identity_t<Key> key, std::type_identity_t<Value> value) {
    guards_.push_back(std::make_unique<Held<SeamGuard<Value, Key>>>(set, std::move(key), std::move(value)));
  }

  // Restores every seam installed so far, the last first.
  void Restore() {
    while (!guards_.empty()) guards_.pop_back();
  }

 private:
  struct HeldBase {
    virtual ~HeldBase() = default;
  };
  template <class Guard>
  struct Held : HeldBase {
    template <class... Args>
    explicit Held(Args&&... args) : guard(std::forward<Args>(args)...) {}
    Guard guard;
  };

  std::vector<std::unique_ptr<HeldBase>> guards_;
};

}  // namespace kxtest
