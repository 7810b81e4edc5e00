// Late binding over every dual interface of an object: each member name of each interface the
// object registered with its multi-dual part (XMultiDualImpl) must resolve through the IDispatch
// the object answers, to the first registered interface that has the name, as a script calling it
// by name needs.
//
//   EXPECT_EQ(kxtest::UnresolvedLateBoundNames(object), std::vector<std::string>{});
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "kx/com/comptr.h"
#include "runtime/com/x_multi_dual_impl.h"

namespace kxtest {

// The object's multi-dual part; null when it has none.
inline XMultiDualImpl* MultiDualPartOf(IUnknown* object) {
  return object ? dynamic_cast<XMultiDualImpl*>(object) : nullptr;
}

// The number of dual interfaces the object registered with its multi-dual part (0 without one).
inline size_t RegisteredDuals(IUnknown* object) {
  XMultiDualImpl* part = MultiDualPartOf(object);
  return part ? part->InterfaceCount() : 0;
}

namespace late_bound_detail {

inline std::string Narrow(const OLECHAR* text) {
  std::string narrow;
  for (; text && *text; ++text) narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return narrow;
}

inline bool SameName(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return (x < 0x80 ? std::tolower(x) : x) == (y < 0x80 ? std::tolower(y) : y);
         });
}

// The DISPID the multi-dual part must hand out for the name: the member's own in the first
// registered interface whose table (or a base's) has it, carrying that interface's index.
inline DISPID ExpectedDispid(XMultiDualImpl& part, const OLECHAR* name, size_t count) {
  const std::u16string wanted(name);
  for (size_t i = 0; i < count; ++i) {
    for (const KxDispTable* table = part.InterfaceTable(i); table; table = table->base) {
      for (UINT m = 0; m < table->memberCount; ++m) {
        if (SameName(table->members[m].name, wanted))
          return table->members[m].dispid + static_cast<DISPID>(i) * 0x10000;
      }
    }
  }
  return DISPID_UNKNOWN;
}

}  // namespace late_bound_detail

// "<interface>.<member>" for each registered name that does not resolve through the object's
// IDispatch or resolves to another interface than the first that has it; "no IDispatch" when the
// object answers none. Interfaces registered without their table are not listed.
inline std::vector<std::string> UnresolvedLateBoundNames(IUnknown* object) {
  std::vector<std::string> unresolved;
  XMultiDualImpl* part = MultiDualPartOf(object);
  if (!part) return unresolved;
  CComPtr<IDispatch> dispatch;
  if (FAILED(object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch))) || !dispatch) {
    unresolved.push_back("no IDispatch");
    return unresolved;
  }
  const size_t count = part->InterfaceCount();
  for (size_t i = 0; i < count; ++i) {
    const KxDispTable* own = part->InterfaceTable(i);
    for (const KxDispTable* table = own; table; table = table->base) {
      for (UINT m = 0; m < table->memberCount; ++m) {
        const OLECHAR* name = table->members[m].name;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        const HRESULT hr = dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
        if (FAILED(hr) || id != late_bound_detail::ExpectedDispid(*part, name, count))
          unresolved.push_back(late_bound_detail::Narrow(own->name) + "." + late_bound_detail::Narrow(name));
      }
    }
  }
  return unresolved;
}

}  // namespace kxtest
